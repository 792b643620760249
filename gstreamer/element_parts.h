/* What the plugin's elements share: their pads, the group caps with the clip header inside, and each
 * group's record in a buffer. */
#ifndef LG_GST_ELEMENT_PARTS_H
#define LG_GST_ELEMENT_PARTS_H

#include <gst/gst.h>

#include "clip_records.h"

G_BEGIN_DECLS

/* An element class's pad templates and the metadata gst-inspect-1.0 shows. */
void lg_element_class_describe(GstElementClass *element_class, GstStaticPadTemplate *sink_template,
                               GstStaticPadTemplate *src_template, const gchar *name, const gchar *classification,
                               const gchar *description);
/* An element's always-there sink and src pads; the src pad's caps are the element's to set. */
void lg_element_add_pads(GstElement *element, GstStaticPadTemplate *sink_template,
                         GstStaticPadTemplate *src_template, GstPadChainFunction chain, GstPadEventFunction event,
                         GstPad **sinkpad, GstPad **srcpad);
/* A caps event handed to set_caps and consumed; set_caps's result. */
gboolean lg_take_caps_event(GstEvent *event, gboolean (*set_caps)(gpointer element, GstCaps *caps), gpointer element);

/* The caps of a clip's groups, its header in codec_data. */
GstCaps *lg_groups_caps(const LgClipHeader *info, GstBuffer *header);
/* The clip header group caps carry, checked; *header (when not NULL) gets a reference to it. An
 * element error when it is missing or damaged. */
gboolean lg_groups_caps_header(GstElement *element, GstCaps *caps, LgClipHeader *info, GstBuffer **header);

/* A group's record at the start of a buffer; FALSE when its fields are damaged. */
gboolean lg_buffer_record(GstBuffer *buffer, guint planes, LgClipRecord *record);
/* A record's time and frames on its buffer. */
void lg_stamp_record(GstBuffer *buffer, const LgClipRecord *record, const LgClipHeader *info);

G_END_DECLS

#endif
