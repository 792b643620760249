/* lgclipdemux: reads a clip file and hands out one group's record per buffer, time-stamped, with the
 * clip header in the caps. From a source it can pull from (a file) it finds the groups through the end
 * index, or by walking the records when the index is missing (a file cut short), and seeks to the
 * group that holds the frame asked for; from any other (a pipe, a socket) it reads the records as
 * they come, without seeking. */
#include "clip_elements.h"
#include "clip_formats.h"
#include "clip_records.h"
#include "element_parts.h"

#include <gst/base/gstadapter.h>

#include <lossy_gray/lossy_gray.h>

GST_DEBUG_CATEGORY_STATIC(lg_clip_demux_debug);
#define GST_CAT_DEFAULT lg_clip_demux_debug

struct _LgClipDemux {
  GstElement parent;
  GstPad *sinkpad, *srcpad;
  gboolean started;
  GstBuffer *header;
  LgClipHeader info;
  GArray *offsets; /* guint64: each group's record in the file */
  guint64 frames;  /* frames from the first group of the file through the last */
  guint next;      /* index of the group to hand out next */
  GstSegment segment;
  gboolean need_segment, discont;
  /* From a source that pushes: the bytes not parsed yet, and whether the end index has come. */
  gboolean pushing, at_index;
  gboolean failed; /* an error ended the clip: later bytes are refused, and its end not reported again */
  GstAdapter *adapter;
  guint next_number; /* the group number the next record should have */
};

G_DEFINE_TYPE(LgClipDemux, lg_clip_demux, GST_TYPE_ELEMENT)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(LG_CLIP_FILE_CAPS));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(LG_CLIP_GROUPS_MEDIA));

/* `size` bytes at `offset`, or NULL at the end of the file or when fewer bytes are there. */
static GstBuffer *pull_exact(LgClipDemux *self, guint64 offset, guint64 size, GstFlowReturn *flow) {
  GstBuffer *buffer = NULL;
  *flow = size > G_MAXUINT ? GST_FLOW_EOS : gst_pad_pull_range(self->sinkpad, offset, (guint)size, &buffer);
  if (*flow == GST_FLOW_OK && gst_buffer_get_size(buffer) < size) {
    gst_buffer_unref(buffer);
    *flow = GST_FLOW_EOS;
  }
  return *flow == GST_FLOW_OK ? buffer : NULL;
}

static GstClockTime frame_time(LgClipDemux *self, guint64 frame) {
  return lg_clip_frame_time(frame, self->info.fps_num, self->info.fps_den);
}

static guint64 first_frame(LgClipDemux *self) { return (guint64)self->info.first_group * LG_GROUP_FRAMES; }

/* The group offsets from the end index; FALSE when the file has none (or a damaged one). */
static gboolean read_index(LgClipDemux *self) {
  gint64 file_size = 0;
  GstFlowReturn flow;
  if (!gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &file_size) ||
      file_size < (gint64)(self->info.size + LG_CLIP_TRAILER_SIZE))
    return FALSE;
  GstBuffer *trailer = pull_exact(self, (guint64)file_size - LG_CLIP_TRAILER_SIZE, LG_CLIP_TRAILER_SIZE, &flow);
  if (!trailer) return FALSE;
  GstMapInfo map;
  guint64 index_at = 0;
  gst_buffer_map(trailer, &map, GST_MAP_READ);
  gboolean ok = lg_clip_trailer_parse(map.data, &index_at);
  gst_buffer_unmap(trailer, &map);
  gst_buffer_unref(trailer);
  GstBuffer *fixed = ok ? pull_exact(self, index_at, LG_CLIP_INDEX_FIXED, &flow) : NULL;
  if (!fixed) return FALSE;
  guint groups = 0;
  gst_buffer_map(fixed, &map, GST_MAP_READ);
  ok = lg_clip_index_groups(map.data, &groups);
  gst_buffer_unmap(fixed, &map);
  gst_buffer_unref(fixed);
  GstBuffer *index = ok ? pull_exact(self, index_at, LG_CLIP_INDEX_FIXED + 8 * (guint64)groups + 4, &flow) : NULL;
  if (!index) return FALSE;
  g_array_set_size(self->offsets, groups);
  gst_buffer_map(index, &map, GST_MAP_READ);
  ok = lg_clip_index_parse(map.data, groups, (guint64 *)(void *)self->offsets->data, &self->frames);
  gst_buffer_unmap(index, &map);
  gst_buffer_unref(index);
  if (ok && self->frames > first_frame(self)) self->frames -= first_frame(self);
  if (!ok) g_array_set_size(self->offsets, 0);
  return ok;
}

/* The group offsets by walking the records from the header on, up to the first that is not whole
 * (that one is kept, so that handing it out reports where the file ends). */
static void walk_records(LgClipDemux *self) {
  const gsize fields = lg_clip_record_fields_size(self->info.planes);
  guint64 offset = self->info.size;
  GstFlowReturn flow;
  g_array_set_size(self->offsets, 0);
  self->frames = 0;
  for (;;) {
    GstBuffer *buffer = pull_exact(self, offset, fields, &flow);
    if (!buffer) break;
    LgClipRecord record;
    const gboolean ok = lg_buffer_record(buffer, self->info.planes, &record);
    gst_buffer_unref(buffer);
    if (!ok) break;
    g_array_append_val(self->offsets, offset);
    self->frames += record.frames;
    offset += record.size;
  }
}

/* The header's fixed part (NULL: the file is shorter), an element error unless a version 2 clip file. */
static gboolean parse_fixed_header(LgClipDemux *self, GstBuffer *fixed) {
  GstMapInfo map;
  gboolean ok = FALSE;
  if (fixed) {
    gst_buffer_map(fixed, &map, GST_MAP_READ);
    ok = lg_clip_header_parse(map.data, map.size, &self->info);
    gst_buffer_unmap(fixed, &map);
    gst_buffer_unref(fixed);
  }
  if (!ok) {
    GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("Not a clip file."), (NULL));
    return FALSE;
  }
  if (self->info.version != 2) {
    GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND, ("Clip file version %u is not read here.", self->info.version),
                      ("only version 2 files stream group by group; an encode with the default version makes one"));
    return FALSE;
  }
  return TRUE;
}

/* The whole header (NULL: the file is shorter) kept when its checksum holds; an element error if not. */
static gboolean take_header(LgClipDemux *self, GstBuffer *header) {
  GstMapInfo map;
  gboolean ok = FALSE;
  if (header) {
    gst_buffer_map(header, &map, GST_MAP_READ);
    ok = lg_clip_header_check(map.data, &self->info);
    gst_buffer_unmap(header, &map);
  }
  if (!ok) {
    if (header) gst_buffer_unref(header);
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The clip file's header is damaged or cut short."), (NULL));
    return FALSE;
  }
  gst_buffer_replace(&self->header, header);
  gst_buffer_unref(header);
  self->next_number = self->info.first_group;
  return TRUE;
}

/* The stream's start, caps and tags downstream. */
static void announce(LgClipDemux *self) {
  gchar *stream_id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), NULL);
  gst_pad_push_event(self->srcpad, gst_event_new_stream_start(stream_id));
  g_free(stream_id);
  GstCaps *caps = lg_groups_caps(&self->info, self->header);
  gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  GstTagList *tags = gst_tag_list_new(GST_TAG_VIDEO_CODEC, "lossy_gray clip", NULL);
  gst_pad_push_event(self->srcpad, gst_event_new_tag(tags));
  self->started = TRUE;
}

/* Reads the header and finds the groups (pulling). */
static gboolean open_clip(LgClipDemux *self) {
  GstFlowReturn flow;
  if (!parse_fixed_header(self, pull_exact(self, 0, LG_CLIP_HEADER_FIXED, &flow)) ||
      !take_header(self, pull_exact(self, 0, self->info.size, &flow)))
    return FALSE;
  if (!read_index(self)) {
    walk_records(self);
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The clip file has no end index (cut short?)."),
                        ("%u groups found by reading the records", self->offsets->len));
  }
  if (self->offsets->len == 0) {
    GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The clip file holds no whole group."), (NULL));
    return FALSE;
  }

  self->segment.duration = frame_time(self, first_frame(self) + self->frames) - frame_time(self, first_frame(self));
  announce(self);
  return TRUE;
}

/* A group's record downstream, time-stamped; EOS past the segment's end. */
static GstFlowReturn hand_out(LgClipDemux *self, GstBuffer *buffer, const LgClipRecord *record) {
  lg_stamp_record(buffer, record, &self->info);
  if (GST_CLOCK_TIME_IS_VALID(self->segment.stop) && GST_BUFFER_PTS(buffer) >= self->segment.stop) {
    gst_buffer_unref(buffer);
    return GST_FLOW_EOS;
  }
  if (self->need_segment) {
    gst_pad_push_event(self->srcpad, gst_event_new_segment(&self->segment));
    self->need_segment = FALSE;
  }
  if (self->discont || record->number != self->next_number) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  self->discont = FALSE;
  self->next_number = record->number + 1;
  self->segment.position = GST_BUFFER_PTS(buffer);
  return gst_pad_push(self->srcpad, buffer);
}

/* Hands out the next group's record; FALSE at the end (or when the file ends inside it). */
static GstFlowReturn push_group(LgClipDemux *self) {
  const guint64 offset = g_array_index(self->offsets, guint64, self->next);
  const gsize fields = lg_clip_record_fields_size(self->info.planes);
  GstFlowReturn flow;
  GstBuffer *buffer = pull_exact(self, offset, fields, &flow);
  if (!buffer) {
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The clip file is cut short in its group %u.", self->next + 1), (NULL));
    return GST_FLOW_EOS;
  }
  LgClipRecord record;
  const gboolean ok = lg_buffer_record(buffer, self->info.planes, &record);
  gst_buffer_unref(buffer);
  if (!ok) { /* its sizes cannot be trusted: skip it by the index's next offset */
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("Group %u of the clip file is damaged: skipped.", self->next + 1),
                        ("its record's fields fail their checksum"));
    self->discont = TRUE;
    self->next++;
    return GST_FLOW_OK;
  }
  buffer = pull_exact(self, offset, record.size, &flow);
  if (!buffer) {
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The clip file is cut short in its group %u.", record.number + 1),
                        ("the groups before it play"));
    return GST_FLOW_EOS;
  }
  self->next++;
  return hand_out(self, buffer, &record);
}

/* The end of the stream, after its segment (downstream wants one before anything but the caps). */
static void push_eos(LgClipDemux *self) {
  if (self->need_segment && self->started) {
    gst_pad_push_event(self->srcpad, gst_event_new_segment(&self->segment));
    self->need_segment = FALSE;
  }
  gst_pad_push_event(self->srcpad, gst_event_new_eos());
}

static void loop(GstPad *pad) {
  LgClipDemux *self = LG_CLIP_DEMUX(gst_pad_get_parent_element(pad));
  GstFlowReturn flow = GST_FLOW_OK;
  if (!self->started && !open_clip(self)) {
    gst_pad_pause_task(pad); /* the error ends the pipeline: an EOS would let the sinks preroll on it */
    gst_object_unref(self);
    return;
  }
  flow = self->next < self->offsets->len ? push_group(self) : GST_FLOW_EOS;
  if (flow != GST_FLOW_OK) {
    GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
    gst_pad_pause_task(pad);
    if (flow == GST_FLOW_EOS) {
      push_eos(self);
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
      GST_ELEMENT_FLOW_ERROR(self, flow);
      push_eos(self);
    }
  }
  gst_object_unref(self);
}

/* From a source that pushes: the header, then each record as its last byte arrives; the end index
 * ends the clip (its offsets serve no one here). */
static GstFlowReturn chain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
  (void)pad;
  LgClipDemux *self = LG_CLIP_DEMUX(parent);
  if (self->at_index || self->failed) {
    gst_buffer_unref(buffer);
    return GST_FLOW_EOS;
  }
  gst_adapter_push(self->adapter, buffer);
  if (!self->header) {
    if (gst_adapter_available(self->adapter) < LG_CLIP_HEADER_FIXED) return GST_FLOW_OK;
    self->failed = !parse_fixed_header(self, gst_adapter_get_buffer(self->adapter, LG_CLIP_HEADER_FIXED));
    if (self->failed) return GST_FLOW_ERROR;
    if (gst_adapter_available(self->adapter) < self->info.size) return GST_FLOW_OK;
    self->failed = !take_header(self, gst_adapter_take_buffer(self->adapter, self->info.size));
    if (self->failed) return GST_FLOW_ERROR;
    self->segment.duration = GST_CLOCK_TIME_NONE;
    announce(self);
  }
  const gsize fields = lg_clip_record_fields_size(self->info.planes);
  GstFlowReturn flow = GST_FLOW_OK;
  while (flow == GST_FLOW_OK && gst_adapter_available(self->adapter) >= fields) {
    const guint8 *head = gst_adapter_map(self->adapter, fields);
    LgClipRecord record;
    self->at_index = lg_clip_is_index(head, fields);
    const gboolean ok = self->at_index || lg_clip_record_parse(head, self->info.planes, &record);
    gst_adapter_unmap(self->adapter);
    if (self->at_index) {
      gst_adapter_clear(self->adapter);
      return GST_FLOW_EOS;
    }
    if (!ok) { /* the next record's place is lost with these fields */
      GST_ELEMENT_WARNING(self, STREAM, DEMUX,
                          ("Group %u of the clip is damaged: the clip ends before it.", self->next_number + 1),
                          ("its record's fields fail their checksum"));
      self->at_index = TRUE;
      gst_adapter_clear(self->adapter);
      return GST_FLOW_EOS;
    }
    if (gst_adapter_available(self->adapter) < record.size) break;
    flow = hand_out(self, gst_adapter_take_buffer(self->adapter, record.size), &record);
  }
  return flow;
}

static gboolean sink_event(GstPad *pad, GstObject *parent, GstEvent *event) {
  LgClipDemux *self = LG_CLIP_DEMUX(parent);
  switch (GST_EVENT_TYPE(event)) {
  case GST_EVENT_SEGMENT: /* of bytes: the time segment is this element's own */
  case GST_EVENT_CAPS:
  case GST_EVENT_STREAM_START:
    gst_event_unref(event);
    return TRUE;
  case GST_EVENT_FLUSH_STOP:
    gst_adapter_clear(self->adapter);
    break;
  case GST_EVENT_EOS:
    if (!self->started) {
      if (!self->failed) GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The clip ends before its header does."), (NULL));
      gst_event_unref(event);
      gst_pad_push_event(self->srcpad, gst_event_new_eos());
      return TRUE;
    }
    if (!self->at_index) {
      GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The clip is cut short in its group %u.", self->next_number + 1),
                          ("the groups before it play"));
    }
    gst_event_unref(event);
    push_eos(self);
    return TRUE;
  default:
    break;
  }
  return gst_pad_event_default(pad, parent, event);
}

/* The group of the frame at `time` (in the file's groups), clamped to the file. */
static guint group_at(LgClipDemux *self, GstClockTime time) {
  guint64 frame = gst_util_uint64_scale(time, self->info.fps_num, GST_SECOND * (guint64)self->info.fps_den);
  if (frame_time(self, frame + 1) <= time) frame++; /* the rounding of frame_time */
  guint64 group = frame / LG_GROUP_FRAMES;
  group = group > self->info.first_group ? group - self->info.first_group : 0;
  return group < self->offsets->len ? (guint)group : self->offsets->len - 1;
}

static gboolean do_seek(LgClipDemux *self, GstEvent *event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType start_type, stop_type;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (format != GST_FORMAT_TIME || rate <= 0 || self->pushing) return FALSE;
  const gboolean flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  if (flush)
    gst_pad_push_event(self->srcpad, gst_event_new_flush_start());
  else
    gst_pad_pause_task(self->sinkpad);
  GST_PAD_STREAM_LOCK(self->sinkpad);
  gboolean ok = self->started || open_clip(self);
  if (ok) {
    GstSegment segment = self->segment;
    gboolean update;
    gst_segment_do_seek(&segment, rate, format, flags, start_type, (guint64)start, stop_type, (guint64)stop, &update);
    const guint group = group_at(self, segment.start);
    if (flags & GST_SEEK_FLAG_KEY_UNIT) {
      const GstClockTime key = frame_time(self, ((guint64)group + self->info.first_group) * LG_GROUP_FRAMES);
      segment.start = segment.time = segment.position = key;
    }
    GST_DEBUG_OBJECT(self, "seek to %" GST_TIME_FORMAT ": group %u", GST_TIME_ARGS(segment.start), group + 1);
    self->segment = segment;
    self->next = group;
    self->need_segment = self->discont = TRUE;
  }
  if (flush) gst_pad_push_event(self->srcpad, gst_event_new_flush_stop(TRUE));
  if (ok) gst_pad_start_task(self->sinkpad, (GstTaskFunction)loop, self->sinkpad, NULL);
  GST_PAD_STREAM_UNLOCK(self->sinkpad);
  return ok;
}

static gboolean src_event(GstPad *pad, GstObject *parent, GstEvent *event) {
  LgClipDemux *self = LG_CLIP_DEMUX(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    const gboolean ok = do_seek(self, event);
    gst_event_unref(event);
    return ok;
  }
  return gst_pad_event_default(pad, parent, event);
}

static gboolean src_query(GstPad *pad, GstObject *parent, GstQuery *query) {
  LgClipDemux *self = LG_CLIP_DEMUX(parent);
  GstFormat format;
  switch (GST_QUERY_TYPE(query)) {
  case GST_QUERY_DURATION:
    gst_query_parse_duration(query, &format, NULL);
    if (format != GST_FORMAT_TIME || !self->started || self->pushing) return FALSE;
    gst_query_set_duration(query, GST_FORMAT_TIME, (gint64)self->segment.duration);
    return TRUE;
  case GST_QUERY_SEEKING:
    gst_query_parse_seeking(query, &format, NULL, NULL, NULL);
    if (format != GST_FORMAT_TIME) return FALSE;
    gst_query_set_seeking(query, GST_FORMAT_TIME, !self->pushing, 0,
                          self->started && !self->pushing ? (gint64)self->segment.duration : -1);
    return TRUE;
  default:
    return gst_pad_query_default(pad, parent, query);
  }
}

static gboolean sink_activate(GstPad *pad, GstObject *parent) {
  (void)parent;
  GstQuery *query = gst_query_new_scheduling();
  gboolean pull = gst_pad_peer_query(pad, query) &&
                  gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  gst_query_unref(query);
  return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

static gboolean sink_activate_mode(GstPad *pad, GstObject *parent, GstPadMode mode, gboolean active) {
  LgClipDemux *self = LG_CLIP_DEMUX(parent);
  self->pushing = mode == GST_PAD_MODE_PUSH;
  if (self->pushing) return TRUE;
  if (active) {
    self->need_segment = TRUE;
    return gst_pad_start_task(pad, (GstTaskFunction)loop, pad, NULL);
  }
  return gst_pad_stop_task(pad);
}

static void reset(LgClipDemux *self) {
  self->started = FALSE;
  gst_clear_buffer(&self->header);
  g_array_set_size(self->offsets, 0);
  self->frames = 0;
  self->next = 0;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  self->need_segment = TRUE;
  self->discont = FALSE;
  self->at_index = self->failed = FALSE;
  self->next_number = 0;
  gst_adapter_clear(self->adapter);
}

static GstStateChangeReturn change_state(GstElement *element, GstStateChange transition) {
  LgClipDemux *self = LG_CLIP_DEMUX(element);
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) reset(self);
  GstStateChangeReturn result = GST_ELEMENT_CLASS(lg_clip_demux_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) reset(self);
  return result;
}

static void finalize(GObject *object) {
  LgClipDemux *self = LG_CLIP_DEMUX(object);
  gst_clear_buffer(&self->header);
  g_array_free(self->offsets, TRUE);
  g_object_unref(self->adapter);
  G_OBJECT_CLASS(lg_clip_demux_parent_class)->finalize(object);
}

static void lg_clip_demux_class_init(LgClipDemuxClass *klass) {
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  G_OBJECT_CLASS(klass)->finalize = finalize;
  element_class->change_state = change_state;
  lg_element_class_describe(
      element_class, &sink_template, &src_template, "Clip file demuxer", "Codec/Demuxer",
      "Reads a lossy_gray clip file (version 2) and hands out one group of up to 16 frames per buffer, "
      "time-stamped, for lgclipdec. From a file (a source it can pull from) it seeks to the group holding the "
      "frame asked for; from a pipe or socket it reads the groups as they come. A group whose record is damaged "
      "is skipped with a warning, and a file cut short plays up to its last whole group.");
  GST_DEBUG_CATEGORY_INIT(lg_clip_demux_debug, "lgclipdemux", 0, "clip file demuxer");
}

static void lg_clip_demux_init(LgClipDemux *self) {
  lg_element_add_pads(GST_ELEMENT(self), &sink_template, &src_template, chain, sink_event, &self->sinkpad,
                      &self->srcpad);
  gst_pad_set_activate_function(self->sinkpad, sink_activate);
  gst_pad_set_activatemode_function(self->sinkpad, sink_activate_mode);
  gst_pad_set_event_function(self->srcpad, src_event);
  gst_pad_set_query_function(self->srcpad, src_query);
  self->offsets = g_array_new(FALSE, TRUE, sizeof(guint64));
  self->adapter = gst_adapter_new();
  reset(self);
}
