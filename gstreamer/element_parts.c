/* What the plugin's elements share: pads, group caps and records in buffers. */
#include "element_parts.h"

#include "clip_elements.h"
#include "clip_formats.h"

#include <lossy_gray/lossy_gray.h>

/* For use in class_init. GStreamer keeps the metadata strings without copying them, so they must
   be constants that last as long as the program. */
void lg_element_class_describe(GstElementClass *element_class, GstStaticPadTemplate *sink_template,
                               GstStaticPadTemplate *src_template, const gchar *name, const gchar *classification,
                               const gchar *description) {
  gst_element_class_add_static_pad_template(element_class, sink_template);
  gst_element_class_add_static_pad_template(element_class, src_template);
  gst_element_class_set_static_metadata(element_class, name, classification, description, "lossy_gray developers");
}

/* The element owns both pads once they are added; the pointers handed back are borrowed and must
   not be unreferenced. A NULL chain or event leaves GStreamer's default in place. */
void lg_element_add_pads(GstElement *element, GstStaticPadTemplate *sink_template,
                         GstStaticPadTemplate *src_template, GstPadChainFunction chain, GstPadEventFunction event,
                         GstPad **sinkpad, GstPad **srcpad) {
  *sinkpad = gst_pad_new_from_static_template(sink_template, "sink");
  /* Handlers are set before the pad is added, so it never appears on the element without them. */
  if (chain) gst_pad_set_chain_function(*sinkpad, chain);
  if (event) gst_pad_set_event_function(*sinkpad, event);
  gst_element_add_pad(element, *sinkpad);
  *srcpad = gst_pad_new_from_static_template(src_template, "src");
  /* Makes caps queries answer with the caps already set on the pad, or with the template's before
     that, as downstream can't choose others. */
  gst_pad_use_fixed_caps(*srcpad);
  gst_element_add_pad(element, *srcpad);
}

/* Consumes the event and returns the handler's result; nothing is forwarded, so set_caps has to
   send the caps for downstream itself. */
gboolean lg_take_caps_event(GstEvent *event, gboolean (*set_caps)(gpointer element, GstCaps *caps), gpointer element) {
  GstCaps *caps;
  gst_event_parse_caps(event, &caps);
  const gboolean ok = set_caps(element, caps);
  /* The parsed caps belong to the event, so it may be released only after set_caps is done with
     them. */
  gst_event_unref(event);
  return ok;
}

/* The casts to gint match what G_TYPE_INT and fractions read from the variable arguments. The caps
   take their own reference to the header, and the caller owns the caps. */
GstCaps *lg_groups_caps(const LgClipHeader *info, GstBuffer *header) {
  return gst_caps_new_simple(LG_CLIP_GROUPS_MEDIA, "width", G_TYPE_INT, (gint)info->width, "height", G_TYPE_INT,
                             (gint)info->height, "framerate", GST_TYPE_FRACTION, (gint)info->fps_num,
                             (gint)info->fps_den, "depth", G_TYPE_INT, (gint)info->depth, "chroma-format",
                             G_TYPE_STRING, lg_chroma_name((gint)info->chroma), "codec_data", GST_TYPE_BUFFER, header,
                             NULL);
}

/* Posts the element error itself, so callers only have to return. On failure info may already be
   overwritten, while *header is untouched. */
gboolean lg_groups_caps_header(GstElement *element, GstCaps *caps, LgClipHeader *info, GstBuffer **header) {
  const GValue *value = gst_structure_get_value(gst_caps_get_structure(caps, 0), "codec_data");
  GstBuffer *buffer = value && G_VALUE_HOLDS(value, GST_TYPE_BUFFER) ? gst_value_get_buffer(value) : NULL;
  GstMapInfo map;
  gboolean ok = buffer && gst_buffer_map(buffer, &map, GST_MAP_READ);
  if (ok) {
    /* The order matters: other versions parse with size 0, so the version test must come before
       the size test, and the size must match the mapped bytes before the checksum reads to the
       header's end. */
    ok = lg_clip_header_parse(map.data, map.size, info) && (info->version == 2 || info->version == 3) &&
         map.size == info->size && lg_clip_header_check(map.data, info);
    gst_buffer_unmap(buffer, &map);
  }
  if (!ok) {
    GST_ELEMENT_ERROR(element, STREAM, FORMAT, ("The clip header in the caps is missing or damaged."), (NULL));
    return FALSE;
  }
  /* The buffer is borrowed from the caps. This takes a reference that outlives them and drops the
     one held before; a NULL header asks for the check alone. */
  if (header) gst_buffer_replace(header, buffer);
  return TRUE;
}

/* An incomplete head fails just like a damaged one, as a buffer can't grow. The streams behind the
   head aren't measured against record->size, so a caller that needs the whole record must compare. */
gboolean lg_buffer_record(GstBuffer *buffer, const LgClipHeader *info, LgClipRecord *record) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return FALSE;
  const gboolean ok =
      lg_clip_record_parse(map.data, map.size, info->version, info->planes, record) == LG_RECORD_OK;
  gst_buffer_unmap(buffer, &map);
  return ok;
}

/* Looks at the adapter's front without removing anything, so the caller flushes what it uses. With
   *at_index set, the result is LG_RECORD_OK but record isn't filled, so that flag must be tested
   first. */
LgRecordParse lg_adapter_record(GstAdapter *adapter, const LgClipHeader *info, LgClipRecord *record,
                                gboolean *at_index) {
  const gsize available = gst_adapter_available(adapter);
  const gsize fixed = lg_clip_record_fixed_size(info->version, info->planes);
  *at_index = FALSE;
  if (available < 4) return LG_RECORD_MORE;
  /* An index may be shorter than a record's fixed part. */
  *at_index = lg_clip_is_index(gst_adapter_map(adapter, 4), 4);
  gst_adapter_unmap(adapter);
  if (*at_index) return LG_RECORD_OK;
  if (available < fixed) return LG_RECORD_MORE;
  const gsize bound = lg_clip_record_head_bound(gst_adapter_map(adapter, fixed), info->version, info->planes);
  gst_adapter_unmap(adapter);
  /* Mapping may have to join several buffers by copying. Limiting it to the largest possible head
     keeps the streams, which are far longer in a big record, out of that copy. */
  const gsize mapped = MIN(available, bound);
  const guint8 *head = gst_adapter_map(adapter, mapped);
  LgRecordParse parsed = lg_clip_record_parse(head, mapped, info->version, info->planes, record);
  gst_adapter_unmap(adapter);
  /* The head alone is not enough: with a record of 5000 bytes and 3000 available, the answer is
     still LG_RECORD_MORE, though record->size already tells how much is needed. */
  if (parsed == LG_RECORD_OK && available < record->size) parsed = LG_RECORD_MORE;
  return parsed;
}

/* Sets times from the frame position in the whole clip, and offsets in frames, not bytes. The
   buffer must be writable. */
void lg_stamp_record(GstBuffer *buffer, const LgClipRecord *record, const LgClipHeader *info) {
  const guint64 first = (guint64)record->number * LG_GROUP_FRAMES;
  GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = lg_clip_frame_time(first, info->fps_num, info->fps_den);
  /* Taken as the difference of two frame times, so that a full group ends exactly where the next
     one starts and rounding doesn't add up. */
  GST_BUFFER_DURATION(buffer) =
      lg_clip_frame_time(first + record->frames, info->fps_num, info->fps_den) - GST_BUFFER_PTS(buffer);
  GST_BUFFER_OFFSET(buffer) = first;
  GST_BUFFER_OFFSET_END(buffer) = first + record->frames;
}

#define LG_READ_META "LgClipReadMeta"

/* Runs the registration once per process, whichever thread comes first. Both the setter and the
   getter call it, so neither depends on the other having run. */
static void register_read_meta(void) {
  static gsize registered = 0;
  if (g_once_init_enter(&registered)) {
    static const gchar *tags[] = {NULL};
    gst_meta_register_custom(LG_READ_META, tags, NULL, NULL, NULL);
    g_once_init_leave(&registered, 1);
  }
}

/* Attaches the rate to the buffer itself, so it travels with the data. The buffer must be
   writable. */
void lg_buffer_set_read_rate(GstBuffer *buffer, gdouble rate) {
  register_read_meta();
  GstCustomMeta *meta = gst_buffer_add_custom_meta(buffer, LG_READ_META);
  gst_structure_set(gst_custom_meta_get_structure(meta), "rate", G_TYPE_DOUBLE, rate, NULL);
}

/* Returns 0 for a buffer that carries no rate. */
gdouble lg_buffer_read_rate(GstBuffer *buffer) {
  register_read_meta();
  GstCustomMeta *meta = gst_buffer_get_custom_meta(buffer, LG_READ_META);
  gdouble rate = 0;
  if (meta) gst_structure_get_double(gst_custom_meta_get_structure(meta), "rate", &rate);
  return rate;
}
