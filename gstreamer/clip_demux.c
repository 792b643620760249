/* lgclipdemux: reads a clip file (version 2 or 3) and hands out one group's record per buffer,
 * time-stamped, with the clip header in the caps. From a source it can pull from (a file) the library
 * reads the file's layout (trailer, header, index) and plans what each group's read at the rate asked
 * needs: only those bytes are pulled (one range from the start of each version 3 record; the library
 * plans version 2 records whole). There it seeks to the group that holds the frame asked for, and a
 * file without an index (cut short) is walked record by record and read whole. From any other source
 * (a pipe, a socket) it reads the records as they come, whole, without seeking. */
#include "clip_elements.h"
#include "clip_formats.h"
#include "clip_records.h"
#include "element_parts.h"

#include <gst/base/gstadapter.h>

#include <lossy_gray/lossy_gray.h>

GST_DEBUG_CATEGORY_STATIC(lg_clip_demux_debug);
#define GST_CAT_DEFAULT lg_clip_demux_debug

enum { PROP_0, PROP_RATE };

struct _LgClipDemux {
  GstElement parent;
  GstPad *sinkpad, *srcpad;
  gdouble rate; /* property: bits per luma pixel to read at (0: everything) */
  gboolean started;
  /* From a file with an end index: the library's reading of its header, index and trailer (and no
   * record: what it plans for a group never depends on what was read before), which plans each
   * group's ranges; NULL when the records are walked. */
  lg_decoder *layout;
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

static lg_status feed_at(lg_decoder *decoder, guint64 offset, GstBuffer *buffer) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return LG_ERROR_OUT_OF_MEMORY;
  const lg_status status = lg_decoder_feed_at(decoder, offset, map.data, map.size);
  gst_buffer_unmap(buffer, &map);
  return status;
}

/* The library's reading of the file's layout: from the header on, it plans what it needs (the trailer,
 * then the index) until it can size group 1's read; the group offsets and frames from it. FALSE when
 * the file has no index (or a damaged one). */
static gboolean read_layout(LgClipDemux *self) {
  gint64 file_size = 0;
  lg_decoder *decoder = NULL;
  if (!gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &file_size) ||
      file_size < (gint64)(self->info.size + LG_CLIP_TRAILER_SIZE) || lg_decoder_create(&decoder) != LG_OK)
    return FALSE;
  lg_status status = lg_decoder_set_file_size(decoder, (guint64)file_size);
  if (status == LG_OK) status = feed_at(decoder, 0, self->header);
  guint64 bytes;
  for (guint round = 0; status == LG_OK && lg_decoder_group_bytes(decoder, 0, LG_RATE_ALL, &bytes) != LG_OK; ++round) {
    lg_range ranges[4];
    size_t needed = 0;
    status = lg_decoder_plan_rate(decoder, 0, 1, LG_RATE_ALL, ranges, G_N_ELEMENTS(ranges), &needed);
    if (round == 4 || needed == 0 || needed > G_N_ELEMENTS(ranges)) status = LG_ERROR_CORRUPT;
    for (size_t i = 0; status == LG_OK && i < needed; ++i) {
      GstFlowReturn flow;
      GstBuffer *piece = pull_exact(self, ranges[i].offset, ranges[i].size, &flow);
      status = piece ? feed_at(decoder, ranges[i].offset, piece) : LG_ERROR_NEED_MORE_DATA;
      if (piece) gst_buffer_unref(piece);
    }
  }
  lg_clip_info clip;
  lg_clip_info_init(&clip);
  if (status == LG_OK) status = lg_decoder_info(decoder, &clip);
  if (status == LG_OK && clip.groups == 0) status = LG_ERROR_CORRUPT;
  lg_group_info group;
  lg_group_info_init(&group);
  g_array_set_size(self->offsets, status == LG_OK ? clip.groups : 0);
  for (guint g = 0; status == LG_OK && g < clip.groups; ++g) {
    status = lg_decoder_group_info(decoder, g, &group);
    g_array_index(self->offsets, guint64, g) = group.record_offset;
  }
  if (status != LG_OK) {
    GST_DEBUG_OBJECT(self, "no layout from the end index: %s", lg_decoder_message(decoder));
    lg_decoder_destroy(decoder);
    g_array_set_size(self->offsets, 0);
    return FALSE;
  }
  self->layout = decoder;
  self->frames = clip.frames > first_frame(self) ? clip.frames - first_frame(self) : clip.frames;
  return TRUE;
}

/* The head of the record at `offset`; FALSE when it is damaged or the file ends first (flow EOS). */
static gboolean pull_head(LgClipDemux *self, guint64 offset, LgClipRecord *record, GstFlowReturn *flow) {
  const gsize fixed = lg_clip_record_fixed_size(self->info.version, self->info.planes);
  GstBuffer *buffer = pull_exact(self, offset, fixed, flow);
  if (!buffer) return FALSE;
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_READ);
  const gsize bound = lg_clip_record_head_bound(map.data, self->info.version, self->info.planes);
  gst_buffer_unmap(buffer, &map);
  gst_buffer_unref(buffer);
  /* The head's end is known only by reading it: as much of its largest size as the file has. */
  buffer = NULL;
  *flow = gst_pad_pull_range(self->sinkpad, offset, (guint)bound, &buffer);
  if (*flow != GST_FLOW_OK) return FALSE;
  const gboolean ok = lg_buffer_record(buffer, &self->info, record);
  gst_buffer_unref(buffer);
  return ok;
}

/* The group offsets by walking the records from the header on, up to the first that is not whole
 * (that one is kept, so that handing it out reports where the file ends). */
static void walk_records(LgClipDemux *self) {
  guint64 offset = self->info.size;
  GstFlowReturn flow;
  g_array_set_size(self->offsets, 0);
  self->frames = 0;
  for (;;) {
    LgClipRecord record;
    if (!pull_head(self, offset, &record, &flow)) break;
    g_array_append_val(self->offsets, offset);
    self->frames += record.frames;
    offset += record.size;
  }
}

/* The header's fixed part (NULL: the file is shorter), an element error unless a version 2 or 3 clip file. */
static gboolean parse_fixed_header(LgClipDemux *self, GstBuffer *fixed) {
  GstMapInfo map;
  gboolean ok = FALSE;
  if (fixed) {
    gst_buffer_map(fixed, &map, GST_MAP_READ);
    ok = lg_clip_header_parse(map.data, map.size, &self->info);
    gst_buffer_unmap(fixed, &map);
    gst_buffer_unref(fixed);
  }
  if (!fixed) {
    GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The clip ends before its header does."), (NULL));
    return FALSE;
  }
  if (!ok) {
    GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("Not a clip file."), (NULL));
    return FALSE;
  }
  if (self->info.version != 2 && self->info.version != 3) {
    GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND, ("Clip file version %u is not read here.", self->info.version),
                      ("only versions 2 and 3 stream group by group; an encode with the default version makes one"));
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
  if (!read_layout(self)) {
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

/* The rate to read at: the lower of this element's and the one an lgclipdec downstream decodes at (asked
 * before each group, so that a change while playing counts from the next); LG_RATE_ALL for everything. */
static gdouble read_rate(LgClipDemux *self) {
  GST_OBJECT_LOCK(self);
  gdouble rate = self->rate;
  GST_OBJECT_UNLOCK(self);
  GstQuery *query = gst_query_new_custom(GST_QUERY_CUSTOM, gst_structure_new_empty(LG_RATE_QUERY));
  gdouble wanted = 0;
  if (gst_pad_peer_query(self->srcpad, query) &&
      gst_structure_get_double(gst_query_get_structure(query), "rate", &wanted) && wanted > 0)
    rate = rate > 0 ? MIN(rate, wanted) : wanted;
  gst_query_unref(query);
  return rate > 0 ? rate : LG_RATE_ALL;
}

/* The bytes of group `index`'s record a read at the rate needs, as the library plans them: one range
 * from the record's start (all of it at the clip's rate), marked with the rate when it is lower. NULL
 * when the file ends first (*flow EOS) or no plan is made (*flow OK: taken as a damaged record). */
static GstBuffer *pull_for_rate(LgClipDemux *self, guint index, GstFlowReturn *flow) {
  const gdouble rate = read_rate(self);
  const guint64 start = g_array_index(self->offsets, guint64, index);
  lg_range ranges[8];
  size_t needed = 0;
  *flow = GST_FLOW_OK;
  if (lg_decoder_plan_rate(self->layout, index, 1, rate, ranges, G_N_ELEMENTS(ranges), &needed) != LG_OK ||
      needed == 0 || needed > G_N_ELEMENTS(ranges)) {
    GST_DEBUG_OBJECT(self, "group %u: no plan: %s", index + 1, lg_decoder_message(self->layout));
    return NULL;
  }
  /* One range from the record's start, which decodes as the record's first bytes; a plan of several
   * (each plane's first bytes) is read from the record's start to its end. */
  const guint64 end = ranges[needed - 1].offset + ranges[needed - 1].size;
  if (needed > 1 || ranges[0].offset != start)
    GST_DEBUG_OBJECT(self, "group %u: %zu ranges planned; its first %" G_GUINT64_FORMAT " bytes read", index + 1,
                     needed, end - start);
  GstBuffer *buffer = end > start ? pull_exact(self, start, end - start, flow) : NULL;
  GST_LOG_OBJECT(self, "group %u: pulled %" G_GUINT64_FORMAT " bytes at %" G_GUINT64_FORMAT, index + 1, end - start,
                 start);
  if (buffer && rate != LG_RATE_ALL) lg_buffer_set_read_rate(buffer, rate);
  return buffer;
}

/* The next group's record as a file cut short has it: whole. NULL when the file ends first (*flow EOS)
 * or its head is damaged (*flow OK). */
static GstBuffer *pull_whole(LgClipDemux *self, guint index, GstFlowReturn *flow) {
  const guint64 offset = g_array_index(self->offsets, guint64, index);
  LgClipRecord record;
  if (!pull_head(self, offset, &record, flow)) return NULL;
  return pull_exact(self, offset, record.size, flow);
}

/* Hands out the next group's record (or what the rate needs of it); not OK at the end (or when the file
 * ends inside it). A damaged record is skipped. */
static GstFlowReturn push_group(LgClipDemux *self) {
  GstFlowReturn flow;
  GstBuffer *buffer = self->layout ? pull_for_rate(self, self->next, &flow) : pull_whole(self, self->next, &flow);
  LgClipRecord record;
  if (buffer && !lg_buffer_record(buffer, &self->info, &record)) gst_clear_buffer(&buffer);
  if (!buffer && flow == GST_FLOW_OK) { /* its sizes cannot be trusted: skip it by the next offset */
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("Group %u of the clip file is damaged: skipped.", self->next + 1),
                        ("its record's fields fail their checksum"));
    self->discont = TRUE;
    self->next++;
    return GST_FLOW_OK;
  }
  if (!buffer) {
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The clip file is cut short in its group %u.", self->next + 1),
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
  GstFlowReturn flow = GST_FLOW_OK;
  while (flow == GST_FLOW_OK) {
    LgClipRecord record;
    const LgRecordParse parsed = lg_adapter_record(self->adapter, &self->info, &record, &self->at_index);
    if (self->at_index) {
      gst_adapter_clear(self->adapter);
      return GST_FLOW_EOS;
    }
    if (parsed == LG_RECORD_BAD) { /* the next record's place is lost with these fields */
      GST_ELEMENT_WARNING(self, STREAM, DEMUX,
                          ("Group %u of the clip is damaged: the clip ends before it.", self->next_number + 1),
                          ("its record's fields fail their checksum"));
      self->at_index = TRUE;
      gst_adapter_clear(self->adapter);
      return GST_FLOW_EOS;
    }
    if (parsed == LG_RECORD_MORE) break;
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
    if (!self->started) { /* the error ends the pipeline: an EOS would let the sinks preroll on nothing */
      if (!self->failed) GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The clip ends before its header does."), (NULL));
      self->failed = TRUE;
      gst_event_unref(event);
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
  if (self->layout) lg_decoder_destroy(self->layout);
  self->layout = NULL;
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
  if (self->layout) lg_decoder_destroy(self->layout);
  g_array_free(self->offsets, TRUE);
  g_object_unref(self->adapter);
  G_OBJECT_CLASS(lg_clip_demux_parent_class)->finalize(object);
}

static void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
  LgClipDemux *self = LG_CLIP_DEMUX(object);
  if (id != PROP_RATE) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  self->rate = g_value_get_double(value);
  GST_OBJECT_UNLOCK(self);
}

static void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
  LgClipDemux *self = LG_CLIP_DEMUX(object);
  if (id != PROP_RATE) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  g_value_set_double(value, self->rate);
  GST_OBJECT_UNLOCK(self);
}

static void lg_clip_demux_class_init(LgClipDemuxClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  object_class->finalize = finalize;
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  element_class->change_state = change_state;
  g_object_class_install_property(
      object_class, PROP_RATE,
      g_param_spec_double("rate", "Rate",
                          "Bits per luma pixel to read each group at, from a file: only the bytes that rate needs are "
                          "read (0: everything). An lgclipdec downstream tells its own rate; the lower one is read. "
                          "From a pipe every byte comes anyway",
                          0, LG_MAX_RATE, 0, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
  lg_element_class_describe(
      element_class, &sink_template, &src_template, "Clip file demuxer", "Codec/Demuxer",
      "Reads a lossy_gray clip file (version 2 or 3) and hands out one group of up to 16 frames per buffer, "
      "time-stamped, for lgclipdec. From a file (a source it can pull from) it reads only the bytes of each group "
      "that the rate to decode at needs (its rate property, or lgclipdec's) and seeks to the group holding the "
      "frame asked for; from a pipe or socket it reads the groups whole, as they come. A group whose record is "
      "damaged is skipped with a warning, and a file cut short plays up to its last whole group.");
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
