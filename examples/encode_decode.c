/* encode_decode.c: a 40-frame 4:2:0 clip made in memory, encoded at 0.5 bits per luma pixel, then decoded
 * from the same bytes at 0.5 and at 0.25 with the PSNR of each plane. With a file name, also writes the
 * clip there (progressive_decode.c reads it back as if from a network).
 *
 * Build against an installed copy (PREFIX is the --prefix given to cmake --install):
 *   export PKG_CONFIG_PATH=PREFIX/lib/pkgconfig     # lib: CMAKE_INSTALL_LIBDIR, lib64 on some systems
 *   cc -std=c99 encode_decode.c $(pkg-config --cflags --libs lossy_gray) -lm -o encode_decode
 *   LD_LIBRARY_PATH=$(pkg-config --variable=libdir lossy_gray) ./encode_decode   # a shared library only
 * Neither variable is needed for an install into /usr or /usr/local (after ldconfig). */
#include <lossy_gray/lossy_gray.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { W = 176, H = 144, FRAMES = 40, FRAME_BYTES = W * H * 3 / 2 };

static int fail(const char *what, lg_status status, const char *message) {
  fprintf(stderr, "%s: %s (%s)\n", what, lg_status_text(status), message);
  return 1;
}

/* Planes Y, U, V of one frame held in one buffer of FRAME_BYTES. */
static lg_picture picture_of(uint8_t *frame) {
  lg_picture p = {{frame, frame + W * H, frame + W * H + W * H / 4}, {W, W / 2, W / 2}};
  return p;
}

/* Frame t of a moving pattern. */
static void make_frame(int t, uint8_t *frame) {
  uint8_t *y = frame, *u = frame + W * H, *v = u + W * H / 4;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) y[r * W + c] = (uint8_t)((c * c / 64 + 3 * r + 4 * t) % 256);
  for (int r = 0; r < H / 2; ++r)
    for (int c = 0; c < W / 2; ++c) {
      u[r * (W / 2) + c] = (uint8_t)(128 + 60 * sin((c + t) * 0.1));
      v[r * (W / 2) + c] = (uint8_t)(128 + 60 * cos((r - t) * 0.1));
    }
}

int main(int argc, char **argv) {
  static uint8_t original[FRAMES][FRAME_BYTES], decoded[FRAMES][FRAME_BYTES];
  lg_status s;
  printf("lossy_gray %s\n", lg_version_string());

  /* Encoding: the file's bytes come out group by group as the frames are pushed. */
  lg_encoder_settings settings;
  lg_encoder_settings_init(&settings);
  settings.width = W;
  settings.height = H;
  settings.chroma = LG_CHROMA_420;
  settings.rate = 0.5;
  lg_encoder *encoder;
  if ((s = lg_encoder_create(&encoder)) != LG_OK) return fail("create", s, "");
  if ((s = lg_encoder_start(encoder, &settings)) != LG_OK) return fail("start", s, lg_encoder_message(encoder));
  uint8_t *file = NULL;
  size_t file_size = 0;
  for (int t = 0; t <= FRAMES; ++t) {
    if (t < FRAMES) {
      make_frame(t, original[t]);
      lg_picture p = picture_of(original[t]);
      if ((s = lg_encoder_push_frame(encoder, &p)) != LG_OK) return fail("push", s, lg_encoder_message(encoder));
    } else if ((s = lg_encoder_finish(encoder)) != LG_OK) {
      return fail("finish", s, lg_encoder_message(encoder));
    }
    const uint8_t *bytes;
    size_t size;
    if ((s = lg_encoder_take_output(encoder, &bytes, &size)) != LG_OK) return fail("output", s, lg_encoder_message(encoder));
    file = realloc(file, file_size + size + 1);
    memcpy(file + file_size, bytes, size);
    file_size += size;
  }
  lg_encoder_destroy(encoder);
  printf("%d frames of %dx%d 4:2:0 at 0.5 bits per luma pixel: %zu bytes\n", FRAMES, W, H, file_size);

  /* Decoding the same bytes at two rates, and the PSNR of each plane (of the mean squared error). */
  lg_decoder *decoder;
  if ((s = lg_decoder_create(&decoder)) != LG_OK) return fail("create", s, "");
  if ((s = lg_decoder_feed(decoder, file, file_size)) != LG_OK || (s = lg_decoder_feed_end(decoder)) != LG_OK)
    return fail("feed", s, lg_decoder_message(decoder));
  lg_picture pictures[FRAMES];
  for (int t = 0; t < FRAMES; ++t) pictures[t] = picture_of(decoded[t]);
  const double rates[] = {0.5, 0.25};
  for (int k = 0; k < 2; ++k) {
    lg_read_result result;
    lg_read_result_init(&result);
    if ((s = lg_decoder_read_frames(decoder, 0, FRAMES, rates[k], pictures, &result)) != LG_OK)
      return fail("decode", s, lg_decoder_message(decoder));
    double sum[3] = {0, 0, 0};
    for (int t = 0; t < FRAMES; ++t) {
      lg_picture a = picture_of(original[t]);
      double mse[3];
      if ((s = lg_frame_mse(W, H, 8, LG_CHROMA_420, &a, &pictures[t], mse)) != LG_OK) return fail("mse", s, "");
      for (int p = 0; p < 3; ++p) sum[p] += mse[p] / FRAMES;
    }
    printf("decoded at %.3f bits per luma pixel: PSNR Y %.2f dB, U %.2f dB, V %.2f dB\n", result.rate_reached,
           10 * log10(255.0 * 255.0 / sum[0]), 10 * log10(255.0 * 255.0 / sum[1]),
           10 * log10(255.0 * 255.0 / sum[2]));
  }
  lg_decoder_destroy(decoder);

  if (argc > 1) {
    FILE *out = fopen(argv[1], "wb");
    if (!out || fwrite(file, 1, file_size, out) != file_size || fclose(out) != 0) {
      fprintf(stderr, "cannot write %s\n", argv[1]);
      return 1;
    }
  }
  free(file);
  return 0;
}
