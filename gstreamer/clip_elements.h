/* The plugin's element types and the type finder, for its registration. */
#ifndef LG_GST_CLIP_ELEMENTS_H
#define LG_GST_CLIP_ELEMENTS_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define LG_TYPE_CLIP_DEMUX (lg_clip_demux_get_type())
G_DECLARE_FINAL_TYPE(LgClipDemux, lg_clip_demux, LG, CLIP_DEMUX, GstElement)
#define LG_TYPE_CLIP_DEC (lg_clip_dec_get_type())
G_DECLARE_FINAL_TYPE(LgClipDec, lg_clip_dec, LG, CLIP_DEC, GstElement)
#define LG_TYPE_CLIP_ENC (lg_clip_enc_get_type())
G_DECLARE_FINAL_TYPE(LgClipEnc, lg_clip_enc, LG, CLIP_ENC, GstElement)
#define LG_TYPE_CLIP_MUX (lg_clip_mux_get_type())
G_DECLARE_FINAL_TYPE(LgClipMux, lg_clip_mux, LG, CLIP_MUX, GstElement)

gboolean lg_clip_typefind_register(GstPlugin *plugin);

/* The presentation time of frame `frame` of a clip at fps_num / fps_den frames per second. */
GstClockTime lg_clip_frame_time(guint64 frame, guint fps_num, guint fps_den);

G_END_DECLS

#endif
