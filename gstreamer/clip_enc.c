/* lgclipenc: codes raw frames with the library's clip encoder and hands out the clip header (in the
 * caps) and each group's record as it is coded, for lgclipmux (or lgclipdec). The settings are clip3d
 * encode's, so the muxed file is the one clip3d writes from the same frames. */
#include "clip_elements.h"
#include "clip_formats.h"
#include "clip_records.h"
#include "element_parts.h"

#include <gst/base/gstadapter.h>
#include <lossy_gray/lossy_gray.h>

/* Runs the library's encoder inside a GStreamer element and cuts its file-shaped output back into
   separate buffers. Caps reach set_caps, which creates and starts the encoder; chain then pushes
   each raw frame into it and calls drain. Drain gathers the encoder's bytes in an adapter, turns
   the leading header into source caps, and pushes each complete record as one buffer. End of
   stream runs finish, which closes the clip and drains the rest before the event goes on. Going
   from PAUSED to READY drops the encoder and the parsing state, so that the next caps begin a new
   clip. */
GST_DEBUG_CATEGORY_STATIC(lg_clip_enc_debug);
#define GST_CAT_DEFAULT lg_clip_enc_debug

/* GObject property ids start at 1, so PROP_0 only holds the zero place. */
enum { PROP_0, PROP_RATE, PROP_PSNR, PROP_PSNR_KIND, PROP_SMOOTHING, PROP_THREADS, PROP_ALLOCATION };

/* The encoder pointer doubles as the sign that caps were accepted: chain and finish refuse to work
   while it is NULL. */
struct _LgClipEnc {
  GstElement parent;
  GstPad *sinkpad, *srcpad;
  lg_encoder_settings settings; /* the properties; the frame's shape from the caps */
  lg_encoder *encoder;
  /* Filled from the caps in set_caps; chain maps the incoming buffers by it. */
  GstVideoInfo in_info;
  GstAdapter *output; /* clip file bytes not handed out yet */
  /* Valid once have_header is set; its plane count then sizes the fields at the front of a record. */
  LgClipHeader header;
  /* Drain's place in the byte stream: have_header once the caps are out, at_index once the records
     have ended. Both go back to FALSE in reset. */
  gboolean have_header, at_index;
  GstEvent *segment; /* held until the caps, which come with the encoder's first bytes */
};

G_DEFINE_TYPE(LgClipEnc, lg_clip_enc, GST_TYPE_ELEMENT)

static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE(LG_RAW_FORMATS)));
static GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(LG_CLIP_GROUPS_MEDIA));

#define LG_TYPE_PSNR_KIND (psnr_kind_get_type())
/* Registers the enum type on the first call; g_once_init_enter lets one thread do it while others
   wait. GObject keeps the pointer to the values, so the table must be static and must end with the
   zero entry. */
static GType psnr_kind_get_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {
      {LG_PSNR_CLIP, "the mean MSE over the clip's frames", "clip"},
      {LG_PSNR_EACH_GROUP, "the same over each group of 16 frames", "group"},
      {LG_PSNR_EACH_FRAME, "every frame's own PSNR", "frame"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("LgClipPsnrKind", values));
  return type;
}

#define LG_TYPE_ALLOCATION (allocation_get_type())
static GType allocation_get_type(void) {
  static GType type = 0;
  static const GEnumValue values[] = {
      {LG_ALLOCATION_SHARED, "the group's bytes split among its planes for the least squared error", "shared"},
      {LG_ALLOCATION_UNIFORM, "the same bits per sample for every plane", "uniform"},
      {0, NULL, NULL}};
  if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("LgClipAllocation", values));
  return type;
}

/* Posts the encoder's own message on the bus and returns FALSE, so a gboolean caller can report
   and leave in one statement. */
static gboolean fail(LgClipEnc *self, const char *what) {
  GST_ELEMENT_ERROR(self, LIBRARY, ENCODE, ("%s: %s", what, lg_encoder_message(self->encoder)), (NULL));
  return FALSE;
}

static void add_metadata(const gchar *key, const gchar *value, gpointer data) {
  LgClipEnc *self = data;
  lg_encoder_set_metadata(self->encoder, key, value);
}

/* Builds the encoder from the frame format and the properties. A second call is accepted only with
   caps equal to the first, since one clip has one format. */
static gboolean set_caps(gpointer element, GstCaps *caps) {
  LgClipEnc *self = element;
  if (self->encoder) {
    /* The pad stores new caps only after this handler accepts them, so these are still the earlier
       ones. */
    GstCaps *current = gst_pad_get_current_caps(self->sinkpad);
    const gboolean same = current && gst_caps_is_equal(caps, current);
    if (current) gst_caps_unref(current);
    if (same) return TRUE;
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("The frames' format changed inside a clip."), (NULL));
    return FALSE;
  }
  gint chroma;
  guint depth;
  if (!gst_video_info_from_caps(&self->in_info, caps) ||
      !lg_raw_format_layout(GST_VIDEO_INFO_FORMAT(&self->in_info), &chroma, &depth))
    return FALSE;
  /* Works on a copy, so that caps the encoder refuses leave the stored settings as they were. */
  lg_encoder_settings s = self->settings;
  s.file_version = 2; /* the muxer and demuxer move version 2 records */
  s.width = (uint32_t)GST_VIDEO_INFO_WIDTH(&self->in_info);
  s.height = (uint32_t)GST_VIDEO_INFO_HEIGHT(&self->in_info);
  s.depth = depth;
  s.chroma = chroma;
  /* Caps of variable frame rate carry 0/1, which would give no usable rate; 30000/1001 is copied
     as it stands. */
  if (GST_VIDEO_INFO_FPS_N(&self->in_info) > 0) { /* else the library's default */
    s.fps_num = (uint32_t)GST_VIDEO_INFO_FPS_N(&self->in_info);
    s.fps_den = (uint32_t)GST_VIDEO_INFO_FPS_D(&self->in_info);
  }
  if (lg_encoder_create(&self->encoder) != LG_OK) return fail(self, "No memory for the encoder");
  if (lg_encoder_start(self->encoder, &s) != LG_OK) return fail(self, "The encoder refuses the frames' format");
  /* Finish reads the target and the rate from here for its warning. */
  self->settings = s;
  /* Done before any frame is pushed, thus before drain can have handed out the header. */
  lg_metadata_from_caps(caps, add_metadata, self);
  return TRUE;
}

/* Hands out the header (as caps) and every whole record the encoder has made; the end index is the
 * muxer's to write. */
static GstFlowReturn drain(LgClipEnc *self) {
  const uint8_t *data;
  size_t size;
  if (lg_encoder_take_output(self->encoder, &data, &size) != LG_OK) return GST_FLOW_ERROR;
  /* Copied, so that what waits in the adapter does not depend on the encoder's memory. */
  if (size) gst_adapter_push(self->output, gst_buffer_new_memdup(data, size));
  if (!self->have_header) {
    /* The adapter gives NULL while it holds fewer bytes than the fixed part. The fixed part alone
       tells the full header size, so the header is read in two steps: parse the size, then wait
       until that many bytes are there. */
    const guint8 *fixed = gst_adapter_map(self->output, LG_CLIP_HEADER_FIXED);
    if (!fixed) return GST_FLOW_OK;
    gboolean ok = lg_clip_header_parse(fixed, LG_CLIP_HEADER_FIXED, &self->header);
    gst_adapter_unmap(self->output);
    if (!ok) return GST_FLOW_ERROR;
    if (gst_adapter_available(self->output) < self->header.size) return GST_FLOW_OK;
    /* Taking the header out of the adapter leaves the first record at its front, where the loop
       below expects it. */
    GstBuffer *header = gst_adapter_take_buffer(self->output, self->header.size);
    GstCaps *caps = lg_groups_caps(&self->header, header);
    gst_buffer_unref(header);
    gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    self->have_header = TRUE;
    /* GStreamer wants caps before segment and segment before buffers, so the held segment goes out
       here, ahead of the first record. g_steal_pointer clears the field, as the push takes the
       reference. */
    if (self->segment) gst_pad_push_event(self->srcpad, g_steal_pointer(&self->segment));
  }
  const gsize fields = lg_clip_record_fields_size(self->header.planes);
  /* Each turn peeks at the fields at the front, and takes bytes out only when the whole record is
     in. With a record of 1000 bytes and 700 in the adapter, the loop stops with nothing consumed,
     and the next drain parses the same front again. */
  while (!self->at_index && gst_adapter_available(self->output) >= fields) {
    const guint8 *head = gst_adapter_map(self->output, fields);
    LgClipRecord record;
    /* Tested before the record parse, because the index follows the last record and is not one
       itself. The flag stays set, so later calls leave the index bytes in the adapter until reset
       clears them. */
    self->at_index = lg_clip_is_index(head, fields);
    const gboolean ok = self->at_index || lg_clip_record_parse(head, self->header.planes, &record);
    gst_adapter_unmap(self->output);
    if (self->at_index) break;
    if (!ok) return GST_FLOW_ERROR;
    if (gst_adapter_available(self->output) < record.size) break;
    GstBuffer *buffer = gst_adapter_take_buffer(self->output, record.size);
    lg_stamp_record(buffer, &record, &self->header);
    const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
    /* The push has taken the buffer whatever it returns. Passing the result up lets a flush or end
       of stream downstream stop the upstream source too. */
    if (flow != GST_FLOW_OK) return flow;
  }
  return GST_FLOW_OK;
}

/* Takes ownership of the buffer, so every path out has to unref it. */
static GstFlowReturn chain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
  (void)pad;
  LgClipEnc *self = LG_CLIP_ENC(parent);
  GstVideoFrame frame;
  /* The encoder test comes first: in_info describes nothing until caps have been accepted. */
  if (!self->encoder || !gst_video_frame_map(&frame, &self->in_info, buffer, GST_MAP_READ)) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Frames came without a format."), (NULL));
    return GST_FLOW_NOT_NEGOTIATED;
  }
  lg_picture picture;
  for (guint p = 0; p < 3; ++p) {
    /* A format with fewer than three planes repeats plane 0 for the missing ones: grey frames with
       one plane give 0, 0, 0, and planar 4:2:0 gives 0, 1, 2. No pointer is left unset. */
    const guint plane = p < GST_VIDEO_FRAME_N_PLANES(&frame) ? p : 0;
    picture.plane[p] = GST_VIDEO_FRAME_PLANE_DATA(&frame, plane);
    picture.stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
  }
  /* The picture points into the mapped frame, so the unmap has to follow this call. */
  const lg_status status = lg_encoder_push_frame(self->encoder, &picture);
  gst_video_frame_unmap(&frame);
  gst_buffer_unref(buffer);
  /* The comma drops fail's FALSE, which as a flow value would read as GST_FLOW_OK, and returns an
     error instead. */
  if (status != LG_OK) return fail(self, "A frame is refused"), GST_FLOW_ERROR;
  return drain(self);
}

/* Ends the clip and pushes the records still in the encoder. A stream without caps or frames is an
   error, as there is nothing to make a clip from. */
static gboolean finish(LgClipEnc *self) {
  if (!self->encoder || lg_encoder_frames(self->encoder) == 0) {
    GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("No frames to code."), (NULL));
    return FALSE;
  }
  if (lg_encoder_finish(self->encoder) != LG_OK) return fail(self, "The clip does not finish");
  if (drain(self) != GST_FLOW_OK) return FALSE;
  double psnr = 0;
  /* Starts as reached, so the warning needs both a successful query and an explicit zero from it.
     Missing the target is a warning and not an error: the records are already out, coded at the
     rate ceiling. */
  int32_t reached = 1;
  if (self->settings.target_psnr > 0 && lg_encoder_psnr_result(self->encoder, &psnr, &reached) == LG_OK && !reached)
    GST_ELEMENT_WARNING(self, STREAM, ENCODE,
                        ("Target PSNR %.2f dB not reached: the rate ceiling %.4g gives %.2f dB.",
                         self->settings.target_psnr, self->settings.rate, psnr), (NULL));
  return TRUE;
}

static gboolean sink_event(GstPad *pad, GstObject *parent, GstEvent *event) {
  LgClipEnc *self = LG_CLIP_ENC(parent);
  switch (GST_EVENT_TYPE(event)) {
  case GST_EVENT_CAPS:
    return lg_take_caps_event(event, set_caps, self);
  case GST_EVENT_SEGMENT:
    /* Once the caps are out the order is settled, and a later segment takes the default path
       downstream. */
    if (self->have_header) break;
    /* Keeps the event without an extra reference and releases an earlier one still held, so the
       latest segment wins. */
    gst_event_take(&self->segment, event);
    return TRUE;
  case GST_EVENT_EOS:
    /* Runs before the event is forwarded, so the last records go out ahead of the end of stream. */
    finish(self);
    break;
  default:
    break;
  }
  return gst_pad_event_default(pad, parent, event);
}

/* The settings are left alone, so the properties last from one clip to the next. */
static void reset(LgClipEnc *self) {
  lg_encoder_destroy(self->encoder);
  self->encoder = NULL;
  gst_adapter_clear(self->output);
  self->have_header = self->at_index = FALSE;
  gst_clear_event(&self->segment);
}

static GstStateChangeReturn change_state(GstElement *element, GstStateChange transition) {
  /* The parent goes first: on the way down to READY it deactivates the pads, which stops the
     streaming thread. Only then can reset free what chain and drain use. */
  GstStateChangeReturn result = GST_ELEMENT_CLASS(lg_clip_enc_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) reset(LG_CLIP_ENC(element));
  return result;
}

/* Writes into the settings that set_caps copies when it starts an encoder, so a running encoder
   keeps the values it began with. The ranges are held by the param specs. */
static void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
  lg_encoder_settings *s = &LG_CLIP_ENC(object)->settings;
  switch (id) {
  case PROP_RATE: s->rate = g_value_get_double(value); break;
  case PROP_PSNR: s->target_psnr = g_value_get_double(value); break;
  case PROP_PSNR_KIND: s->psnr_kind = g_value_get_enum(value); break;
  case PROP_SMOOTHING: s->smoothing = g_value_get_int(value); break;
  case PROP_THREADS: s->threads = g_value_get_int(value); break;
  case PROP_ALLOCATION: s->allocation = g_value_get_enum(value); break;
  default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
  const lg_encoder_settings *s = &LG_CLIP_ENC(object)->settings;
  switch (id) {
  case PROP_RATE: g_value_set_double(value, s->rate); break;
  case PROP_PSNR: g_value_set_double(value, s->target_psnr); break;
  case PROP_PSNR_KIND: g_value_set_enum(value, s->psnr_kind); break;
  case PROP_SMOOTHING: g_value_set_int(value, s->smoothing); break;
  case PROP_THREADS: g_value_set_int(value, s->threads); break;
  case PROP_ALLOCATION: g_value_set_enum(value, s->allocation); break;
  default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void finalize(GObject *object) {
  LgClipEnc *self = LG_CLIP_ENC(object);
  lg_encoder_destroy(self->encoder);
  gst_clear_event(&self->segment);
  g_object_unref(self->output);
  /* Chained last, because the parent's finalize releases the instance itself. */
  G_OBJECT_CLASS(lg_clip_enc_parent_class)->finalize(object);
}

static void lg_clip_enc_class_init(LgClipEncClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;
  element_class->change_state = change_state;
  /* MUTABLE_READY tells applications to change these in READY or below, before caps start the
     encoder. */
  const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY;
  lg_encoder_settings d;
  /* Supplies the rate's default. The other defaults are written out below and have to agree with
     what lg_encoder_settings_init gives, since that is what a new instance holds. */
  lg_encoder_settings_init(&d);
  g_object_class_install_property(
      object_class, PROP_RATE,
      g_param_spec_double("rate", "Rate", "Bits per luma pixel (with a PSNR target: the ceiling), as clip3d's --rate",
                          1e-9, LG_MAX_RATE, d.rate, flags));
  g_object_class_install_property(
      object_class, PROP_PSNR,
      g_param_spec_double("psnr", "Target PSNR",
                          "dB: code each group with the fewest bytes whose PSNR reaches it, as clip3d's --psnr "
                          "(0: none, the rate alone)",
                          0, 200, 0, flags));
  g_object_class_install_property(
      object_class, PROP_PSNR_KIND,
      g_param_spec_enum("psnr-kind", "PSNR kind",
                        "What the target PSNR is met on (clip3d's default, --psnr-per-group, --psnr-min-frame)",
                        LG_TYPE_PSNR_KIND, LG_PSNR_CLIP, flags));
  g_object_class_install_property(
      object_class, PROP_SMOOTHING,
      g_param_spec_int("smoothing", "Smoothing", "Smoothing, as clip3d's --smoothing", 0, 7, 0, flags));
  g_object_class_install_property(
      object_class, PROP_THREADS,
      g_param_spec_int("threads", "Threads", "Worker threads (0: one per core); the bytes do not depend on it", 0,
                       256, 0, flags));
  g_object_class_install_property(
      object_class, PROP_ALLOCATION,
      g_param_spec_enum("allocation", "Allocation", "How each group's bytes are split among its planes",
                        LG_TYPE_ALLOCATION, LG_ALLOCATION_SHARED, flags));
  lg_element_class_describe(
      element_class, &sink_template, &src_template, "Clip encoder", "Codec/Encoder/Video",
      "Codes raw video (mono, 4:2:0, 4:2:2 and 4:4:4; 8, 10, 12 and 16 bits) into lossy_gray clip groups of 16 "
      "frames, at a rate or to a target PSNR. Followed by lgclipmux it writes the bytes clip3d encode writes from "
      "the same frames and settings. Chroma siting, colour range, pixel aspect and interlacing the caps state are "
      "kept as the clip's metadata.");
  GST_DEBUG_CATEGORY_INIT(lg_clip_enc_debug, "lgclipenc", 0, "clip encoder");
  /* Both enum types belong to the plugin, and the marks let its generated documentation list them
     with their values. */
  gst_type_mark_as_plugin_api(LG_TYPE_PSNR_KIND, 0);
  gst_type_mark_as_plugin_api(LG_TYPE_ALLOCATION, 0);
}

static void lg_clip_enc_init(LgClipEnc *self) {
  lg_element_add_pads(GST_ELEMENT(self), &sink_template, &src_template, chain, sink_event, &self->sinkpad,
                      &self->srcpad);
  lg_encoder_settings_init(&self->settings);
  /* Lives as long as the element: reset empties it, and finalize drops it. */
  self->output = gst_adapter_new();
}
