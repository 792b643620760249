/* lgclipmux: writes the clip file of the groups lgclipenc (or lgclipdemux) hands out: the header from
 * the caps, each group's record as it comes, and at the end the index of where each record starts. */
#include "clip_elements.h"
#include "clip_formats.h"
#include "clip_records.h"
#include "element_parts.h"

#include <lossy_gray/lossy_gray.h>

GST_DEBUG_CATEGORY_STATIC(lg_clip_mux_debug);
#define GST_CAT_DEFAULT lg_clip_mux_debug

/* State of one output file. It builds up from the caps event through the buffers to the end of
   stream, and reset clears it for the next file. */
struct _LgClipMux {
  GstElement parent;
  GstPad *sinkpad, *srcpad;
  /* Own reference to the header from the caps; NULL until valid caps have come, which is what
     chain tests. */
  GstBuffer *header;
  LgClipHeader info;
  /* Set with the first record. From then on the header is fixed and record numbers must be
     consecutive. */
  gboolean header_written;
  guint64 written;  /* bytes of the file so far */
  /* Grows in step with records: entry i of both describes the same group, as the index builder
     expects. */
  GArray *offsets;  /* guint64: each record's offset */
  GArray *records;  /* LgClipRecord: each record's head, for a version 3 index */
  /* Frames from the start of the whole clip to the end of the last record, even when this file
     starts at a later group. */
  guint64 frames;
  guint next_number; /* the group number the next record must have */
};

G_DEFINE_TYPE(LgClipMux, lg_clip_mux, GST_TYPE_ELEMENT)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(LG_CLIP_GROUPS_MEDIA));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(LG_CLIP_FILE_CAPS));

/* Every byte of the file goes through here, so written is always the offset of the next buffer.
   After a 40-byte header, the first record gets offset 40. Takes over the caller's reference to
   the buffer, which must be writable. */
static GstFlowReturn write_bytes(LgClipMux *self, GstBuffer *buffer) {
  GST_BUFFER_OFFSET(buffer) = self->written;
  self->written += gst_buffer_get_size(buffer);
  GST_BUFFER_OFFSET_END(buffer) = self->written;
  return gst_pad_push(self->srcpad, buffer);
}

static gboolean set_caps(gpointer element, GstCaps *caps) {
  LgClipMux *self = element;
  /* Once the header is out, the clip goes on with it. */
  if (!lg_groups_caps_header(GST_ELEMENT(self), caps, &self->info, self->header_written ? NULL : &self->header))
    return FALSE;
  /* The output caps have already gone out with the first header, so later caps only have to hold a
     valid one. */
  if (self->header_written) return TRUE;
  GstCaps *out = gst_caps_new_empty_simple(LG_CLIP_FILE_CAPS);
  /* The caps must precede the segment and the first bytes, which chain sends. The event holds its
     own reference to them. */
  const gboolean ok = gst_pad_push_event(self->srcpad, gst_event_new_caps(out));
  gst_caps_unref(out);
  return ok;
}

/* Checks the record fully before anything is written, then sends segment and header ahead of the
   first record. It owns the buffer, so each early return has to release it. */
static GstFlowReturn chain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
  (void)pad;
  LgClipMux *self = LG_CLIP_MUX(parent);
  if (!self->header) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("A group came before the clip header."), (NULL));
    return GST_FLOW_NOT_NEGOTIATED;
  }
  LgClipRecord record;
  if (!lg_buffer_record(buffer, &self->info, &record)) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, STREAM, MUX, ("A group's record is damaged."), (NULL));
    return GST_FLOW_ERROR;
  }
  /* Parsing checks only the head; this comparison catches streams that are cut short or followed
     by extra bytes. */
  if (record.size != gst_buffer_get_size(buffer)) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, STREAM, MUX, ("Group %u's record is not whole.", record.number + 1),
                      ("a demuxer reading at a rate (its rate property) hands out the bytes of that rate only"));
    return GST_FLOW_ERROR;
  }
  /* The first record may have any number, as the header is made to match it. After record 4 only
     record 5 is accepted; record 7 would be reported as group 8 following group 4 + 1 = 5, since
     messages count from 1. */
  if (self->header_written && record.number != self->next_number) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, STREAM, MUX, ("Group %u follows group %u: a clip file holds consecutive groups.",
                                          record.number + 1, self->next_number), (NULL));
    return GST_FLOW_ERROR;
  }
  if (!self->header_written) {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_BYTES);
    gst_pad_push_event(self->srcpad, gst_event_new_segment(&segment));
    self->header_written = TRUE;
    /* Groups from the middle of a clip (after a seek) make a part of it, which says where it starts. */
    GstMapInfo map;
    gst_buffer_map(self->header, &map, GST_MAP_READ);
    /* The copy is allocated with GLib, and the wrapping buffer takes it over and frees it. The
       stored header itself stays unchanged. */
    guint8 *header = lg_clip_header_for_group(map.data, &self->info, record.number);
    gst_buffer_unmap(self->header, &map);
    const GstFlowReturn flow = write_bytes(self, gst_buffer_new_wrapped(header, self->info.size));
    if (flow != GST_FLOW_OK) {
      gst_buffer_unref(buffer);
      return flow;
    }
  }
  self->next_number = record.number + 1;
  /* Must come before write_bytes, which moves written past this record; here it is still the
     record's start. */
  g_array_append_val(self->offsets, self->written);
  g_array_append_val(self->records, record);
  /* Derived from the record's number instead of a running sum: record 2 with 5 frames gives 2 *
     LG_GROUP_FRAMES + 5. */
  self->frames = (guint64)record.number * LG_GROUP_FRAMES + record.frames;
  /* The buffer may be shared with other holders, so it must be made writable before its times and
     offsets change. */
  buffer = gst_buffer_make_writable(buffer);
  /* The output is a stream of bytes, where the group's presentation times don't apply. */
  GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
  return write_bytes(self, buffer);
}

/* The end index: where each record starts, and the trailer that leads a reader to it. */
static void finish(LgClipMux *self) {
  /* Without a record there is no header in the file either, so an index would have nothing to
     point into. */
  if (!self->header_written || self->offsets->len == 0) {
    GST_ELEMENT_ERROR(self, STREAM, MUX, ("No group to write."), (NULL));
    return;
  }
  gsize size = 0;
  /* Passing written as the index offset works because the index is pushed next, right behind the
     last record. */
  guint8 *index = lg_clip_index_build(self->info.version, (const LgClipRecord *)(void *)self->records->data,
                                      (const guint64 *)(void *)self->offsets->data, self->offsets->len, self->frames,
                                      self->written, &size);
  write_bytes(self, gst_buffer_new_wrapped(index, size));
}

static gboolean sink_event(GstPad *pad, GstObject *parent, GstEvent *event) {
  LgClipMux *self = LG_CLIP_MUX(parent);
  switch (GST_EVENT_TYPE(event)) {
  case GST_EVENT_CAPS:
    return lg_take_caps_event(event, set_caps, self);
  case GST_EVENT_SEGMENT: /* the file's own byte segment goes out with the header */
    gst_event_unref(event);
    return TRUE;
  case GST_EVENT_EOS:
    /* The index has to go out before the default handler forwards the end of stream, after which
       downstream takes no more data. */
    finish(self);
    break;
  default:
    break;
  }
  return gst_pad_event_default(pad, parent, event);
}

/* Leaves next_number alone: it is read only once header_written is set, and the first record
   assigns it. With the header gone, new caps are needed before the next buffer. */
static void reset(LgClipMux *self) {
  gst_clear_buffer(&self->header);
  self->header_written = FALSE;
  self->written = self->frames = 0;
  g_array_set_size(self->offsets, 0);
  g_array_set_size(self->records, 0);
}

static GstStateChangeReturn change_state(GstElement *element, GstStateChange transition) {
  /* The parent class goes first because it deactivates the pads on the way down to READY; chain is
     then no longer running when reset empties the arrays. */
  GstStateChangeReturn result = GST_ELEMENT_CLASS(lg_clip_mux_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) reset(LG_CLIP_MUX(element));
  return result;
}

static void finalize(GObject *object) {
  LgClipMux *self = LG_CLIP_MUX(object);
  gst_clear_buffer(&self->header);
  g_array_free(self->offsets, TRUE);
  g_array_free(self->records, TRUE);
  G_OBJECT_CLASS(lg_clip_mux_parent_class)->finalize(object);
}

static void lg_clip_mux_class_init(LgClipMuxClass *klass) {
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  G_OBJECT_CLASS(klass)->finalize = finalize;
  element_class->change_state = change_state;
  lg_element_class_describe(
      element_class, &sink_template, &src_template, "Clip file muxer", "Codec/Muxer",
      "Writes the lossy_gray clip file of the groups lgclipenc codes (or lgclipdemux reads), in their version (2 "
      "or 3; lgclipenc writes the library's default, 3): the header, each group as it comes (so a clip of any "
      "length streams through) and the end index that gives readers random access.");
  GST_DEBUG_CATEGORY_INIT(lg_clip_mux_debug, "lgclipmux", 0, "clip file muxer");
}

static void lg_clip_mux_init(LgClipMux *self) {
  lg_element_add_pads(GST_ELEMENT(self), &sink_template, &src_template, chain, sink_event, &self->sinkpad,
                      &self->srcpad);
  /* Both arrays last as long as the element; reset only empties them and finalize frees them. */
  self->offsets = g_array_new(FALSE, TRUE, sizeof(guint64));
  self->records = g_array_new(FALSE, TRUE, sizeof(LgClipRecord));
}
