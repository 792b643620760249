/* What the plugin's elements share: pads, group caps and records in buffers. */
#include "element_parts.h"

#include "clip_elements.h"
#include "clip_formats.h"

#include <lossy_gray/lossy_gray.h>

void lg_element_class_describe(GstElementClass *element_class, GstStaticPadTemplate *sink_template,
                               GstStaticPadTemplate *src_template, const gchar *name, const gchar *classification,
                               const gchar *description) {
  gst_element_class_add_static_pad_template(element_class, sink_template);
  gst_element_class_add_static_pad_template(element_class, src_template);
  gst_element_class_set_static_metadata(element_class, name, classification, description, "lossy_gray developers");
}

void lg_element_add_pads(GstElement *element, GstStaticPadTemplate *sink_template,
                         GstStaticPadTemplate *src_template, GstPadChainFunction chain, GstPadEventFunction event,
                         GstPad **sinkpad, GstPad **srcpad) {
  *sinkpad = gst_pad_new_from_static_template(sink_template, "sink");
  if (chain) gst_pad_set_chain_function(*sinkpad, chain);
  if (event) gst_pad_set_event_function(*sinkpad, event);
  gst_element_add_pad(element, *sinkpad);
  *srcpad = gst_pad_new_from_static_template(src_template, "src");
  gst_pad_use_fixed_caps(*srcpad);
  gst_element_add_pad(element, *srcpad);
}

gboolean lg_take_caps_event(GstEvent *event, gboolean (*set_caps)(gpointer element, GstCaps *caps), gpointer element) {
  GstCaps *caps;
  gst_event_parse_caps(event, &caps);
  const gboolean ok = set_caps(element, caps);
  gst_event_unref(event);
  return ok;
}

GstCaps *lg_groups_caps(const LgClipHeader *info, GstBuffer *header) {
  return gst_caps_new_simple(LG_CLIP_GROUPS_MEDIA, "width", G_TYPE_INT, (gint)info->width, "height", G_TYPE_INT,
                             (gint)info->height, "framerate", GST_TYPE_FRACTION, (gint)info->fps_num,
                             (gint)info->fps_den, "depth", G_TYPE_INT, (gint)info->depth, "chroma-format",
                             G_TYPE_STRING, lg_chroma_name((gint)info->chroma), "codec_data", GST_TYPE_BUFFER, header,
                             NULL);
}

gboolean lg_groups_caps_header(GstElement *element, GstCaps *caps, LgClipHeader *info, GstBuffer **header) {
  const GValue *value = gst_structure_get_value(gst_caps_get_structure(caps, 0), "codec_data");
  GstBuffer *buffer = value && G_VALUE_HOLDS(value, GST_TYPE_BUFFER) ? gst_value_get_buffer(value) : NULL;
  GstMapInfo map;
  gboolean ok = buffer && gst_buffer_map(buffer, &map, GST_MAP_READ);
  if (ok) {
    ok = lg_clip_header_parse(map.data, map.size, info) && info->version == 2 && map.size == info->size &&
         lg_clip_header_check(map.data, info);
    gst_buffer_unmap(buffer, &map);
  }
  if (!ok) {
    GST_ELEMENT_ERROR(element, STREAM, FORMAT, ("The clip header in the caps is missing or damaged."), (NULL));
    return FALSE;
  }
  if (header) gst_buffer_replace(header, buffer);
  return TRUE;
}

gboolean lg_buffer_record(GstBuffer *buffer, guint planes, LgClipRecord *record) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return FALSE;
  const gboolean ok =
      map.size >= lg_clip_record_fields_size(planes) && lg_clip_record_parse(map.data, planes, record);
  gst_buffer_unmap(buffer, &map);
  return ok;
}

void lg_stamp_record(GstBuffer *buffer, const LgClipRecord *record, const LgClipHeader *info) {
  const guint64 first = (guint64)record->number * LG_GROUP_FRAMES;
  GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = lg_clip_frame_time(first, info->fps_num, info->fps_den);
  GST_BUFFER_DURATION(buffer) =
      lg_clip_frame_time(first + record->frames, info->fps_num, info->fps_den) - GST_BUFFER_PTS(buffer);
  GST_BUFFER_OFFSET(buffer) = first;
  GST_BUFFER_OFFSET_END(buffer) = first + record->frames;
}
