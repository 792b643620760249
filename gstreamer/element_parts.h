/* What the plugin's elements share: their pads, the group caps with the clip header inside, and each
 * group's record in a buffer. */
#ifndef LG_GST_ELEMENT_PARTS_H
#define LG_GST_ELEMENT_PARTS_H

#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include "clip_records.h"

G_BEGIN_DECLS

/* The custom query a demuxer sends downstream before each group: a decoder answers with the "rate"
 * (double, bits per luma pixel, 0: everything) it decodes at, so that only the bytes it needs are read. */
#define LG_RATE_QUERY "lg-clip-rate"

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

/* The head of a group's record at the start of a buffer; FALSE when it is damaged or not all there. */
gboolean lg_buffer_record(GstBuffer *buffer, const LgClipHeader *info, LgClipRecord *record);
/* The record at the front of an adapter that holds a clip's bytes from a record's start on: OK when it
 * is all there (or when the end index is next: *at_index), MORE while it is not, BAD for a damaged head. */
LgRecordParse lg_adapter_record(GstAdapter *adapter, const LgClipHeader *info, LgClipRecord *record,
                                gboolean *at_index);
/* A record (or its first bytes) read at a rate carries that rate: a decoder decodes it at no more, as
 * the bytes of a version 3 record would allow, whatever the version. 0 for a buffer without it. */
void lg_buffer_set_read_rate(GstBuffer *buffer, gdouble rate);
gdouble lg_buffer_read_rate(GstBuffer *buffer);
/* A record's time and frames on its buffer. */
void lg_stamp_record(GstBuffer *buffer, const LgClipRecord *record, const LgClipHeader *info);

G_END_DECLS

#endif
