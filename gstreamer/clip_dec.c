/* lgclipdec: decodes each group's record (as lgclipdemux or lgclipenc hands them out) into raw frames,
 * at a rate, size and frame rate of the user's choosing. Each record is read as a clip of its own (the
 * clip header, saying that the file starts at that group, then the record or its first bytes), so
 * groups decode in any order; a damaged group is reported as a warning and left out. A demuxer upstream
 * asks for the rate (LG_RATE_QUERY) so as to read only its bytes; a record it read at a lower rate is
 * decoded at that one. */
#include "clip_elements.h"
#include "clip_formats.h"
#include "clip_records.h"
#include "element_parts.h"

#include <lossy_gray/lossy_gray.h>

GST_DEBUG_CATEGORY_STATIC(lg_clip_dec_debug);
#define GST_CAT_DEFAULT lg_clip_dec_debug

/* PROP_0 only takes up the number 0, as GObject property ids must be above zero. */
enum { PROP_0, PROP_RATE, PROP_SCALE, PROP_FRAME_STEP, PROP_THREADS };

struct _LgClipDec {
  GstElement parent;
  GstPad *sinkpad, *srcpad;
  /* properties */
  gdouble rate;
  /* scale, frame_step and threads are declared changeable only up to READY, and the streaming code
     reads them without the object lock. The rate may change while playing, so decode_group and
     sink_query copy it under that lock. */
  guint scale, frame_step;
  gint threads;
  /* stream */
  GstBuffer *header;
  /* The whole clip's fields, as set_caps took them from the caps: its frame rate is the one before
     any reduction, while out_info below describes the reduced frames that go out. */
  LgClipHeader info;
  GstVideoInfo out_info;
  /* How many bits each sample moves up to fill the raw format; 0 when the format has the clip's
     own depth. */
  guint shift;
  GstSegment segment;
  /* Set by a skipped group, a flush or a marked input buffer; the next frame pushed carries the
     mark and clears this. */
  gboolean discont;
};

G_DEFINE_TYPE(LgClipDec, lg_clip_dec, GST_TYPE_ELEMENT)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(LG_CLIP_GROUPS_MEDIA));
static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE(LG_RAW_FORMATS)));

/* The reduction and threads on a new decoder; NULL (and a warning) when `status` or they fail. */
static lg_decoder *configured(LgClipDec *self, lg_decoder *decoder, lg_status status) {
  /* Each step runs only while the status is still good, so the first failure is the one reported.
     This function owns the decoder from here: on failure it is destroyed, after its message has
     been read, and the caller gets NULL with nothing left to free. */
  if (status == LG_OK) status = lg_decoder_set_reduction(decoder, self->scale, self->frame_step);
  if (status == LG_OK) status = lg_decoder_set_threads(decoder, self->threads);
  if (status != LG_OK) {
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("The clip's bytes are refused: %s", lg_decoder_message(decoder)),
                        (NULL));
    lg_decoder_destroy(decoder);
    return NULL;
  }
  return decoder;
}

/* A library decoder holding the clip header and, when given, one group's record or its first bytes. */
static lg_decoder *open_decoder(LgClipDec *self, const guint8 *record, gsize record_size, guint group) {
  lg_decoder *decoder = NULL;
  if (lg_decoder_create(&decoder) != LG_OK) return NULL;
  GstMapInfo map;
  gst_buffer_map(self->header, &map, GST_MAP_READ);
  /* The kept header is mapped for reading only and stays as it came, so that every later group can
     be opened from it; the changed header is separate memory, freed once it is fed. */
  guint8 *moved = lg_clip_header_for_group(map.data, &self->info, group);
  gst_buffer_unmap(self->header, &map);
  lg_status status = lg_decoder_feed(decoder, moved, self->info.size);
  g_free(moved);
  /* set_caps passes no record: the header alone is enough for the sizes, the frame rate and the
     metadata. */
  if (status == LG_OK && record) status = lg_decoder_feed(decoder, record, record_size);
  return configured(self, decoder, status);
}

/* The raw caps for the clip header in `caps`: sizes and frame rate as reduced, metadata as caps fields. */
static gboolean set_caps(gpointer element, GstCaps *caps) {
  LgClipDec *self = element;
  if (!lg_groups_caps_header(GST_ELEMENT(self), caps, &self->info, &self->header)) return FALSE;
  const GstVideoFormat format = lg_raw_format_for((gint)self->info.chroma, self->info.depth, &self->shift);
  if (format == GST_VIDEO_FORMAT_UNKNOWN) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("No raw video format for %s clips of %u bits.",
                                             lg_chroma_name((gint)self->info.chroma), self->info.depth), (NULL));
    return FALSE;
  }
  /* This decoder lives only for this call. Asking it for the clip's information gives the size and
     frame rate with the reduction applied, so the library's rounding is used and not a second one
     worked out here. */
  lg_decoder *decoder = open_decoder(self, NULL, 0, self->info.first_group);
  if (!decoder) return FALSE;
  lg_clip_info clip;
  lg_clip_info_init(&clip);
  lg_decoder_info(decoder, &clip);
  gst_video_info_set_format(&self->out_info, format, clip.width, clip.height);
  GstCaps *out = gst_video_info_to_caps(&self->out_info);
  gst_caps_set_simple(out, "framerate", GST_TYPE_FRACTION, (gint)clip.fps_num, (gint)clip.fps_den, NULL);
  for (guint i = 0; i < lg_decoder_metadata_count(decoder); ++i) {
    const char *key, *text;
    if (lg_decoder_metadata(decoder, i, &key, &text) == LG_OK) lg_metadata_to_caps(key, text, out);
  }
  lg_decoder_destroy(decoder);
  /* Read back from the finished caps, since the frame rate and metadata were added to them after
     out_info was first filled. decode_group allocates and maps its frames by out_info, which must
     agree with what downstream is told. */
  gst_video_info_from_caps(&self->out_info, out);
  const gboolean pushed = gst_pad_push_event(self->srcpad, gst_event_new_caps(out));
  gst_caps_unref(out);
  return pushed;
}

/* Samples deeper than 8 bits as raw video wants them: the library may give values a little above the
 * depth's top at lower rates (8-bit ones are bytes already), which clip3d clips when it writes frames;
 * and a depth GStreamer has no format for is moved up to the format's, repeating its top bits below so
 * that full scale stays full scale. */
static void finish_samples(LgClipDec *self, GstVideoFrame *frame) {
  const guint depth = self->info.depth, shift = self->shift;
  const guint top = (1u << depth) - 1;
  for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(frame); ++p) {
    guint8 *row = GST_VIDEO_FRAME_PLANE_DATA(frame, p);
    /* One index serves as both plane and component, which holds for planar formats with one
       component to a plane; chroma planes get their own smaller size this way. */
    const gint width = GST_VIDEO_FRAME_COMP_WIDTH(frame, p), height = GST_VIDEO_FRAME_COMP_HEIGHT(frame, p);
    /* The stride counts bytes and may include padding, so the row moves as a byte pointer and is
       read as 16-bit samples only inside the loop. */
    for (gint y = 0; y < height; ++y, row += GST_VIDEO_FRAME_PLANE_STRIDE(frame, p)) {
      guint16 *sample = (guint16 *)(void *)row;
      for (gint x = 0; x < width; ++x) {
        const guint v = MIN(sample[x], top);
        /* For example, 9 bits in a 10-bit format (shift 1): 511 becomes 1022 | 1 = 1023, the new
           full scale, and 0 stays 0. Clipping has to come first, or a value above the top would
           spill past the format's depth. */
        sample[x] = (guint16)(shift ? v << shift | v >> (depth - shift) : v);
      }
    }
  }
}

/* Skipped groups return OK so that the stream goes on after them; only a lack of memory or
   downstream's own answer stops it. The input buffer stays the caller's to release. */
static GstFlowReturn decode_group(LgClipDec *self, GstBuffer *in) {
  LgClipRecord record;
  if (!lg_buffer_record(in, &self->info, &record)) {
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("A group's record is damaged: skipped."), (NULL));
    self->discont = TRUE;
    return GST_FLOW_OK;
  }
  GstMapInfo map;
  gst_buffer_map(in, &map, GST_MAP_READ);
  lg_decoder *decoder = open_decoder(self, map.data, map.size, record.number);
  gst_buffer_unmap(in, &map);
  if (!decoder) {
    self->discont = TRUE;
    return GST_FLOW_OK;
  }
  lg_group_info group;
  lg_group_info_init(&group);
  /* Group 0 is the record just fed, whatever its number in the clip, because the header was
     rewritten to start there. The frame count is the one after frame_step, and the arrays below
     hold at most LG_GROUP_FRAMES of them. */
  lg_decoder_group_info(decoder, 0, &group);
  const guint count = group.frames;
  GstBuffer *out[LG_GROUP_FRAMES];
  GstVideoFrame frames[LG_GROUP_FRAMES];
  lg_picture pictures[LG_GROUP_FRAMES];
  for (guint i = 0; i < count; ++i) {
    out[i] = gst_buffer_new_allocate(NULL, GST_VIDEO_INFO_SIZE(&self->out_info), NULL);
    /* Frame i is not mapped when this fails, so it is only released, if it was allocated at all;
       the frames before it are both unmapped and released. */
    if (!out[i] || !gst_video_frame_map(&frames[i], &self->out_info, out[i], GST_MAP_WRITE)) {
      if (out[i]) gst_buffer_unref(out[i]);
      for (guint k = 0; k < i; ++k) {
        gst_video_frame_unmap(&frames[k]);
        gst_buffer_unref(out[k]);
      }
      lg_decoder_destroy(decoder);
      GST_ELEMENT_ERROR(self, RESOURCE, NO_SPACE_LEFT, ("No memory for the frames of group %u.", record.number + 1),
                        (NULL));
      return GST_FLOW_ERROR;
    }
    for (guint p = 0; p < 3; ++p) {
      /* A format with a single plane repeats it for the other two entries, so that no pointer or
         stride is left unset. */
      const guint plane = p < GST_VIDEO_FRAME_N_PLANES(&frames[i]) ? p : 0;
      pictures[i].plane[p] = GST_VIDEO_FRAME_PLANE_DATA(&frames[i], plane);
      pictures[i].stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frames[i], plane);
    }
  }
  lg_read_result result;
  lg_read_result_init(&result);
  GST_OBJECT_LOCK(self);
  /* The property's 0 means everything, so it is turned into LG_RATE_ALL before the comparison
     below; a plain minimum with 0 would always pick 0. */
  double rate = self->rate > 0 ? self->rate : LG_RATE_ALL;
  GST_OBJECT_UNLOCK(self);
  const gdouble read_at = lg_buffer_read_rate(in);
  /* A record pulled for 0.5 bits per pixel is decoded at 0.5 even when the property says 2, as the
     bytes beyond that were not read. */
  if (read_at > 0) rate = MIN(rate, read_at);
  const lg_status status = lg_decoder_read_frames(decoder, group.first_frame, count, rate, pictures, &result);
  /* Every frame is unmapped, decoded or not, before it is pushed or released. Samples are finished
     while still mapped, and 8-bit clips are passed over because finish_samples reads 16-bit
     values. */
  for (guint i = 0; i < count; ++i) {
    if (status == LG_OK && self->info.depth > 8) finish_samples(self, &frames[i]);
    gst_video_frame_unmap(&frames[i]);
  }
  if (status != LG_OK) {
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Group %u of the clip does not decode: skipped.", record.number + 1),
                        ("%s", lg_decoder_message(decoder)));
    lg_decoder_destroy(decoder);
    for (guint i = 0; i < count; ++i) gst_buffer_unref(out[i]);
    self->discont = TRUE;
    return GST_FLOW_OK;
  }
  lg_decoder_destroy(decoder);
  GST_LOG_OBJECT(self, "group %u: %u frames at %g bits per pixel, %" G_GUINT64_FORMAT " stream bytes read",
                 record.number + 1, count, result.rate_reached, result.bytes_read);

  /* Frame j of the reduced clip is frame j x frame_step of the whole one. */
  GstFlowReturn flow = GST_FLOW_OK;
  for (guint i = 0; i < count; ++i) {
    /* With frame_step 4 and first_frame 8, i = 1 is frame 36 of the whole clip; at 25 frames a
       second it starts at 1.44 s and, ending where frame 40 starts, lasts 0.16 s. Taking the
       duration as a difference of two start times leaves no gaps from rounding. */
    const guint64 frame = (group.first_frame + i) * self->frame_step;
    const GstClockTime pts = lg_clip_frame_time(frame, self->info.fps_num, self->info.fps_den);
    const GstClockTime end = lg_clip_frame_time(frame + self->frame_step, self->info.fps_num, self->info.fps_den);
    /* A seek may land inside a group, which is still decoded whole; frames that end at or before
       the segment's start, or begin at or after its stop, are dropped here. */
    const gboolean inside = end > self->segment.start &&
                            (!GST_CLOCK_TIME_IS_VALID(self->segment.stop) || pts < self->segment.stop);
    /* After a failed push the loop runs on only to release the remaining frames; a pushed buffer
       belongs to the pad, even when the push fails. */
    if (!inside || flow != GST_FLOW_OK) {
      gst_buffer_unref(out[i]);
      continue;
    }
    GST_BUFFER_PTS(out[i]) = pts;
    GST_BUFFER_DURATION(out[i]) = end - pts;
    /* The offset counts frames of the reduced clip, unlike the time stamp, which comes from the
       whole clip's frame numbers. */
    GST_BUFFER_OFFSET(out[i]) = group.first_frame + i;
    if (self->discont) GST_BUFFER_FLAG_SET(out[i], GST_BUFFER_FLAG_DISCONT);
    /* Cleared only at a push, so frames dropped above do not use up the mark. */
    self->discont = FALSE;
    flow = gst_pad_push(self->srcpad, out[i]);
  }
  return flow;
}

static GstFlowReturn chain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
  (void)pad;
  LgClipDec *self = LG_CLIP_DEC(parent);
  if (!self->header) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("A group came before the clip header."), (NULL));
    return GST_FLOW_NOT_NEGOTIATED;
  }
  if (GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT)) self->discont = TRUE;
  const GstFlowReturn flow = decode_group(self, buffer);
  gst_buffer_unref(buffer);
  return flow;
}

static gboolean sink_event(GstPad *pad, GstObject *parent, GstEvent *event) {
  LgClipDec *self = LG_CLIP_DEC(parent);
  switch (GST_EVENT_TYPE(event)) {
  case GST_EVENT_CAPS:
    /* The input caps are not forwarded: set_caps sends raw caps of its own in their place. */
    return lg_take_caps_event(event, set_caps, self);
  case GST_EVENT_SEGMENT:
    gst_event_copy_segment(event, &self->segment);
    /* Times are worked out here from frame numbers, so a segment in another format is replaced by
       an open-ended one in time, in which no frame is dropped. */
    if (self->segment.format != GST_FORMAT_TIME) {
      gst_event_unref(event);
      gst_segment_init(&self->segment, GST_FORMAT_TIME);
      return gst_pad_push_event(self->srcpad, gst_event_new_segment(&self->segment));
    }
    break;
  case GST_EVENT_FLUSH_STOP:
    self->discont = TRUE;
    break;
  default:
    break;
  }
  return gst_pad_event_default(pad, parent, event);
}

/* Tells a demuxer upstream the rate to read at. */
static gboolean sink_query(GstPad *pad, GstObject *parent, GstQuery *query) {
  LgClipDec *self = LG_CLIP_DEC(parent);
  if (GST_QUERY_TYPE(query) == GST_QUERY_CUSTOM &&
      gst_structure_has_name(gst_query_get_structure(query), LG_RATE_QUERY)) {
    GST_OBJECT_LOCK(self);
    const gdouble rate = self->rate;
    GST_OBJECT_UNLOCK(self);
    /* A rate of 0 is sent as it is; lgclipdemux takes only an answer above 0 and otherwise keeps
       its own rate. */
    gst_structure_set(gst_query_writable_structure(query), "rate", G_TYPE_DOUBLE, rate, NULL);
    return TRUE;
  }
  return gst_pad_query_default(pad, parent, query);
}

static void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
  LgClipDec *self = LG_CLIP_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
  case PROP_RATE: self->rate = g_value_get_double(value); break;
  case PROP_SCALE: self->scale = g_value_get_uint(value); break;
  case PROP_FRAME_STEP: self->frame_step = g_value_get_uint(value); break;
  case PROP_THREADS: self->threads = g_value_get_int(value); break;
  default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
  GST_OBJECT_UNLOCK(self);
}

static void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
  LgClipDec *self = LG_CLIP_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
  case PROP_RATE: g_value_set_double(value, self->rate); break;
  case PROP_SCALE: g_value_set_uint(value, self->scale); break;
  case PROP_FRAME_STEP: g_value_set_uint(value, self->frame_step); break;
  case PROP_THREADS: g_value_set_int(value, self->threads); break;
  default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
  GST_OBJECT_UNLOCK(self);
}

static void finalize(GObject *object) {
  LgClipDec *self = LG_CLIP_DEC(object);
  /* The parent's finalize runs last, since it frees the object itself. */
  gst_clear_buffer(&self->header);
  G_OBJECT_CLASS(lg_clip_dec_parent_class)->finalize(object);
}

static void lg_clip_dec_class_init(LgClipDecClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;
  const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS;
  g_object_class_install_property(
      object_class, PROP_RATE,
      g_param_spec_double("rate", "Rate",
                          "Bits per luma pixel to decode each group at, reading only the stream bytes that rate "
                          "needs (0: everything the clip holds; a rate above a group's coded one decodes it all). "
                          "An lgclipdemux upstream reading a file asks for it and pulls only those bytes",
                          0, LG_MAX_RATE, 0, flags | GST_PARAM_MUTABLE_PLAYING));
  g_object_class_install_property(
      object_class, PROP_SCALE,
      g_param_spec_uint("scale", "Scale",
                        "Divide width and height by 1, 2, 4 or 8 (rounded up), decoding the low bands only", 1, 8, 1,
                        flags | GST_PARAM_MUTABLE_READY));
  g_object_class_install_property(
      object_class, PROP_FRAME_STEP,
      g_param_spec_uint("frame-step", "Frame step",
                        "Keep every 1st, 2nd, 4th or 8th frame (the frame rate divided so), decoding the low bands "
                        "in time only",
                        1, 8, 1, flags | GST_PARAM_MUTABLE_READY));
  g_object_class_install_property(
      object_class, PROP_THREADS,
      g_param_spec_int("threads", "Threads", "Worker threads for decoding a group (0: one per core)", 0, 256, 0,
                       flags | GST_PARAM_MUTABLE_READY));
  lg_element_class_describe(
      element_class, &sink_template, &src_template, "Clip decoder", "Codec/Decoder/Video",
      "Decodes lossy_gray clip groups into raw video (mono, 4:2:0, 4:2:2 and 4:4:4, 8 to 16 bits; depths "
      "GStreamer has no format for are scaled up to the next one), at any rate up to the coded one and at 1/2, "
      "1/4 or 1/8 of the size and frame rate. A damaged group is reported as a warning and left out.");
  GST_DEBUG_CATEGORY_INIT(lg_clip_dec_debug, "lgclipdec", 0, "clip decoder");
}

static void lg_clip_dec_init(LgClipDec *self) {
  lg_element_add_pads(GST_ELEMENT(self), &sink_template, &src_template, chain, sink_event, &self->sinkpad,
                      &self->srcpad);
  gst_pad_set_query_function(self->sinkpad, sink_query);
  /* Defaults in the property specs are not applied to a new object by themselves. GObject zeroes
     its memory, which already suits rate and threads, but these two must start at 1. */
  self->scale = self->frame_step = 1;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
}
