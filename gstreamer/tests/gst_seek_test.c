/* Seeking through lgclipdemux ! lgclipdec lands on the frame asked for: a clip coded here with the C
 * interface is decoded here too, and each seek's first frame must be that frame, time and samples; at
 * the coded rate and at a lower one (the demuxer then reads each group's first bytes only). */
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <lossy_gray/lossy_gray.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define WIDTH 176
#define HEIGHT 144
#define FRAMES 40
#define FRAME_BYTES (WIDTH * HEIGHT * 3 / 2)

static int failures = 0;
#define CHECK(condition, ...)                                                                                   \
  do {                                                                                                         \
    if (!(condition)) {                                                                                        \
      fprintf(stderr, "FAIL %s:%d: ", __FILE__, __LINE__);                                                     \
      fprintf(stderr, __VA_ARGS__);                                                                            \
      fprintf(stderr, "\n");                                                                                   \
      failures++;                                                                                              \
    }                                                                                                          \
  } while (0)

static lg_picture picture_of(uint8_t *frame) {
  lg_picture p = {{frame, frame + WIDTH * HEIGHT, frame + WIDTH * HEIGHT * 5 / 4}, {WIDTH, WIDTH / 2, WIDTH / 2}};
  return p;
}

/* A 4:2:0 clip whose every frame differs, coded at 1 bit per pixel. */
static void make_clip(const char *path) {
  static uint8_t source[FRAME_BYTES];
  lg_encoder_settings s;
  lg_encoder_settings_init(&s);
  s.width = WIDTH, s.height = HEIGHT, s.chroma = LG_CHROMA_420, s.rate = 1, s.threads = 1;
  lg_encoder *encoder;
  lg_encoder_create(&encoder);
  if (lg_encoder_start(encoder, &s) != LG_OK) exit(2);
  FILE *file = fopen(path, "wb");
  if (!file) exit(2);
  for (int f = 0; f <= FRAMES; ++f) {
    const uint8_t *data;
    size_t size;
    if (f < FRAMES) {
      for (int i = 0; i < FRAME_BYTES; ++i) source[i] = (uint8_t)((i % WIDTH) * 3 + (i / WIDTH) + f * 17);
      lg_picture picture = picture_of(source);
      lg_encoder_push_frame(encoder, &picture);
    } else {
      lg_encoder_finish(encoder);
    }
    lg_encoder_take_output(encoder, &data, &size);
    fwrite(data, 1, size, file);
  }
  fclose(file);
  lg_encoder_destroy(encoder);
}

/* The clip's frames as the library decodes them at `rate`. */
static void decode_clip(const char *path, double rate, uint8_t *decoded) {
  gchar *bytes;
  gsize size;
  g_file_get_contents(path, &bytes, &size, NULL);
  lg_decoder *decoder;
  lg_decoder_create(&decoder);
  lg_decoder_set_threads(decoder, 1);
  lg_decoder_feed(decoder, bytes, size);
  lg_picture pictures[FRAMES];
  for (int f = 0; f < FRAMES; ++f) pictures[f] = picture_of(decoded + (size_t)f * FRAME_BYTES);
  if (lg_decoder_read_frames(decoder, 0, FRAMES, rate, pictures, NULL) != LG_OK) exit(2);
  lg_decoder_destroy(decoder);
  g_free(bytes);
}

static GstClockTime frame_time(int frame) { return gst_util_uint64_scale(frame, GST_SECOND, 25); }

/* The frame a sample holds: its number by its time, -1 unless its samples are that frame's. */
static int frame_of(GstSample *sample, const uint8_t *decoded) {
  GstBuffer *buffer = gst_sample_get_buffer(sample);
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  int frame = -1;
  for (int f = 0; f < FRAMES; ++f)
    if (frame_time(f) == pts) frame = f;
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_READ);
  if (frame >= 0 && (map.size != FRAME_BYTES || memcmp(map.data, decoded + (size_t)frame * FRAME_BYTES, FRAME_BYTES)))
    frame = -1;
  gst_buffer_unmap(buffer, &map);
  return frame;
}

/* The seeks through the decoder at `rate` (0: the coded one). */
static void seek_at(const char *path, double rate) {
  const int failures_before = failures;
  uint8_t *decoded = malloc((size_t)FRAMES * FRAME_BYTES);
  decode_clip(path, rate > 0 ? rate : LG_RATE_ALL, decoded);
  gchar rate_text[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_dtostr(rate_text, sizeof rate_text, rate);
  gchar *description = g_strdup_printf(
      "filesrc location=\"%s\" ! lgclipdemux ! lgclipdec threads=1 rate=%s ! appsink name=sink sync=false", path,
      rate_text);
  GstElement *pipeline = gst_parse_launch(description, NULL);
  GstAppSink *sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  CHECK(gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS, "no preroll");

  gint64 duration = 0;
  CHECK(gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration) && duration == (gint64)frame_time(FRAMES),
        "duration %" GST_TIME_FORMAT, GST_TIME_ARGS(duration));

  /* Accurate seeks: to a frame's start, to the middle of a frame, and from a later group to an earlier. */
  const struct {
    GstClockTime time;
    int frame;
  } seeks[] = {{frame_time(5), 5}, {frame_time(16), 16}, {frame_time(39), 39},
               {frame_time(17) + GST_MSECOND * 20, 17}, {frame_time(0), 0}, {frame_time(31), 31}};
  for (size_t i = 0; i < G_N_ELEMENTS(seeks); ++i) {
    CHECK(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE,
                                  (gint64)seeks[i].time),
          "seek %zu refused", i);
    gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND);
    GstSample *sample = gst_app_sink_pull_preroll(sink);
    const int frame = sample ? frame_of(sample, decoded) : -2;
    CHECK(frame == seeks[i].frame, "seek to %" GST_TIME_FORMAT ": frame %d, not %d", GST_TIME_ARGS(seeks[i].time),
          frame, seeks[i].frame);
    if (sample) gst_sample_unref(sample);
  }

  /* A key-unit seek lands on the start of the group. */
  gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT,
                          (gint64)frame_time(20));
  gst_element_get_state(pipeline, NULL, NULL, 10 * GST_SECOND);
  GstSample *sample = gst_app_sink_pull_preroll(sink);
  CHECK(sample && frame_of(sample, decoded) == 16, "key-unit seek to frame 20 does not give frame 16");
  if (sample) gst_sample_unref(sample);

  /* Playing on from a seek gives every later frame, in order, then the end. */
  gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE,
                          (gint64)frame_time(27));
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  int expected = 27;
  while ((sample = gst_app_sink_pull_sample(sink)) != NULL) {
    const int frame = frame_of(sample, decoded);
    CHECK(frame == expected, "after the seek to frame 27: frame %d where %d belongs", frame, expected);
    expected++;
    gst_sample_unref(sample);
  }
  CHECK(expected == FRAMES, "playing from frame 27 ended at frame %d", expected);

  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  g_free(description);
  free(decoded);
  if (failures > failures_before) fprintf(stderr, "(the failures above at rate %s)\n", rate_text);
}

int main(int argc, char **argv) {
  gst_init(&argc, &argv);
  if (argc != 2) return 2;
  g_mkdir_with_parents(argv[1], 0755);
  gchar *path = g_build_filename(argv[1], "seek.clip", NULL);
  make_clip(path);
  seek_at(path, 0);
  seek_at(path, 0.3);
  g_free(path);
  if (failures == 0) printf("ok: seeking\n");
  return failures ? 1 : 0;
}
