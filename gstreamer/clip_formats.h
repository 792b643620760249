/* What a clip's frames are in GStreamer's terms: the raw video format of each layout and depth, the
 * caps of the coded streams, and the clip metadata that raw video caps carry. */
#ifndef LG_GST_CLIP_FORMATS_H
#define LG_GST_CLIP_FORMATS_H

#include <gst/gst.h>
#include <gst/video/video.h>

G_BEGIN_DECLS

/* A clip file as a whole (what the type finder names and the muxer writes). */
#define LG_CLIP_FILE_CAPS "video/x-lossy-gray-clip"
/* One group's record per buffer, the clip header in "codec_data". */
#define LG_CLIP_GROUPS_MEDIA "video/x-lossy-gray"
/* The raw formats the encoder takes and the decoder gives. */
#define LG_RAW_FORMATS                                                                                         \
  "{ GRAY8, GRAY16_LE, GRAY16_BE, I420, I420_10LE, I420_10BE, I420_12LE, I420_12BE, Y42B, I422_10LE, "         \
  "I422_10BE, I422_12LE, I422_12BE, Y444, Y444_10LE, Y444_10BE, Y444_12LE, Y444_12BE, Y444_16LE, Y444_16BE }"

/* The raw format for a clip of the layout and depth, and how far its samples are shifted up to fill it
 * (the next deeper format when GStreamer has none of that depth); GST_VIDEO_FORMAT_UNKNOWN when none. */
GstVideoFormat lg_raw_format_for(gint chroma, guint depth, guint *shift);
/* The layout and depth of a raw format the encoder takes (in native byte order); FALSE for others. */
gboolean lg_raw_format_layout(GstVideoFormat format, gint *chroma, guint *depth);

const gchar *lg_chroma_name(gint chroma);

/* Clip metadata pairs as raw caps fields (those with a GStreamer equivalent). */
void lg_metadata_to_caps(const gchar *key, const gchar *value, GstCaps *caps);
/* The clip metadata the fields a raw caps sets explicitly say; call add(key, value, data) for each. */
void lg_metadata_from_caps(const GstCaps *caps, void (*add)(const gchar *key, const gchar *value, gpointer data),
                           gpointer data);

G_END_DECLS

#endif
