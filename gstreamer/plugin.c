/* The plugin: the clip file type finder, demuxer, decoder, encoder and muxer. */
#include "clip_elements.h"

#include <lossy_gray/lossy_gray.h>

/* The scaling uses a 128-bit intermediate, so large frame numbers don't overflow in the product,
   and it rounds down: frame 1 at 30000/1001 gives 33366666 ns. fps_num must not be 0, as it is the
   divisor. */
GstClockTime lg_clip_frame_time(guint64 frame, guint fps_num, guint fps_den) {
  return gst_util_uint64_scale(frame, GST_SECOND * (guint64)fps_den, fps_num);
}

static gboolean plugin_init(GstPlugin *plugin) {
  /* The chain stops at the first registration that fails, and the FALSE it returns makes GStreamer
     refuse to load the plugin. */
  return lg_clip_typefind_register(plugin) &&
         gst_element_register(plugin, "lgclipdemux", GST_RANK_PRIMARY, LG_TYPE_CLIP_DEMUX) &&
         gst_element_register(plugin, "lgclipdec", GST_RANK_PRIMARY, LG_TYPE_CLIP_DEC) &&
         gst_element_register(plugin, "lgclipenc", GST_RANK_PRIMARY, LG_TYPE_CLIP_ENC) &&
         gst_element_register(plugin, "lgclipmux", GST_RANK_PRIMARY, LG_TYPE_CLIP_MUX);
}

#define PACKAGE "lossy_gray"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, lossygray,
                  "Clip files of the lossy_gray 3-D wavelet coder: type finder, demuxer, decoder, encoder, muxer",
                  plugin_init, LG_GST_VERSION, "BSD", "lossy_gray", "lossy_gray")
