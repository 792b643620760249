/* The embedding check's program: the versions agree (CMake's, the header's, the linked library's), and
 * a small clip goes through the C interface and back, as C99 compiles it. */
#include <lossy_gray/lossy_gray.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The clip is 16 frames of 32x32, 16384 pixels, so 2 bits per pixel comes to about 4096 bytes. */
enum { SIDE = 32, FRAMES = 16 };

long codec_budget(void); /* library_calls.cpp: the C++ interface, reached from C++ */

/* Returns 1, main's failure status, so a failing call can be reported and main left in one
   statement. */
static int failed(const char *what, lg_status status) {
  fprintf(stderr, "embedding_check: %s: %s\n", what, lg_status_text(status));
  return 1;
}

int main(void) {
  char header_version[32];
  snprintf(header_version, sizeof header_version, "%d.%d.%d", LG_VERSION_MAJOR, LG_VERSION_MINOR, LG_VERSION_PATCH);
  /* The macros, joined as text, must equal both other strings, and the numeric version must match
     too; a header paired with another build of the library stops here, before any coding. */
  if (strcmp(header_version, LG_CMAKE_VERSION) != 0 || strcmp(header_version, lg_version_string()) != 0 ||
      lg_version() != LG_VERSION) {
    fprintf(stderr, "embedding_check: versions differ: header %s, CMake %s, library %s\n", header_version,
            LG_CMAKE_VERSION, lg_version_string());
    return 1;
  }

  /* Static storage keeps these two arrays, 32768 bytes together, off the stack. */
  static uint8_t original[FRAMES][SIDE * SIDE], decoded[FRAMES][SIDE * SIDE];
  lg_encoder_settings settings;
  /* Runs before the assignments below, so it cannot overwrite them. */
  lg_encoder_settings_init(&settings);
  settings.width = settings.height = SIDE;
  settings.rate = 2;
  settings.threads = 1;
  lg_encoder *encoder;
  lg_status s;
  if ((s = lg_encoder_create(&encoder)) != LG_OK) return failed("create", s);
  if ((s = lg_encoder_start(encoder, &settings)) != LG_OK) return failed("start", s);
  for (int t = 0; t < FRAMES; ++t) {
    /* The column gives 0 to 124 and the frame adds up to 45, so the largest sample is 169 and the
       ramp never wraps at 255. */
    for (int i = 0; i < SIDE * SIDE; ++i) original[t][i] = (uint8_t)(i % SIDE * 4 + t * 3);
    lg_picture picture = {{original[t], NULL, NULL}, {SIDE, 0, 0}};
    if ((s = lg_encoder_push_frame(encoder, &picture)) != LG_OK) return failed("push", s);
  }
  if ((s = lg_encoder_finish(encoder)) != LG_OK) return failed("finish", s);
  const uint8_t *bytes;
  size_t size;
  if ((s = lg_encoder_take_output(encoder, &bytes, &size)) != LG_OK) return failed("output", s);

  lg_decoder *decoder;
  if ((s = lg_decoder_create(&decoder)) != LG_OK) return failed("decoder", s);
  /* The end is signalled only if the feed succeeded, and s keeps the status of whichever call
     failed. */
  if ((s = lg_decoder_feed(decoder, bytes, size)) != LG_OK || (s = lg_decoder_feed_end(decoder)) != LG_OK)
    return failed("feed", s);
  lg_picture pictures[FRAMES];
  /* Each picture points at its own row of decoded, which is where the comparison below looks for
     the frames. */
  for (int t = 0; t < FRAMES; ++t) {
    lg_picture picture = {{decoded[t], NULL, NULL}, {SIDE, 0, 0}};
    pictures[t] = picture;
  }
  if ((s = lg_decoder_read_frames(decoder, 0, FRAMES, LG_RATE_ALL, pictures, NULL)) != LG_OK)
    return failed("read", s);
  long worst = 0;
  for (int t = 0; t < FRAMES; ++t)
    for (int i = 0; i < SIDE * SIDE; ++i) {
      long d = labs((long)decoded[t][i] - (long)original[t][i]);
      if (d > worst) worst = d;
    }
  lg_decoder_destroy(decoder);
  lg_encoder_destroy(encoder);
  /* At 2 bits per pixel a smooth ramp comes back close to its original. */
  if (worst > 32) {
    fprintf(stderr, "embedding_check: decoded frames differ by up to %ld\n", worst);
    return 1;
  }
  /* Only the sign is tested: the point is that the C++ function links and runs from C. */
  long budget = codec_budget();
  if (budget <= 0) {
    fprintf(stderr, "embedding_check: byte budget %ld\n", budget);
    return 1;
  }
  printf("embedding_check: lossy_gray %s, %zu bytes for %d frames of %dx%d, largest error %ld, budget %ld\n",
         lg_version_string(), size, FRAMES, SIDE, SIDE, worst, budget);
  return 0;
}
