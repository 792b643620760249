/* clip_agreement.c: a C program outside the project, built against the installed library through
 * pkg-config, that checks the library against the clip3d program: for clips of 1, 16, 17 and 40 frames,
 * mono and 4:2:0, 8 and 16 bits, 1x1, 99x77 and 352x288, the group streams the C interface writes are
 * clip3d's byte for byte, and the frames it decodes are the ones clip3d decodes.
 * Usage: clip_agreement CLIP3D WORK_DIR. Prints one line per clip; exit status 1 on any difference. */
#include <lossy_gray/lossy_gray.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *clip3d, *work;

static unsigned char *read_file(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = (size_t)ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char *bytes = malloc(*size + 1);
  if (fread(bytes, 1, *size, f) != *size) *size = 0;
  fclose(f);
  return bytes;
}

/* Sample `i` of plane `p` of frame `t`: a moving pattern within the depth. */
static unsigned sample(int t, int p, int x, int y, int depth) {
  const unsigned max = (1u << depth) - 1;
  return (unsigned)((x * 7 + y * 5 + t * 3 + p * 50 + ((x ^ y) & 15) * 9) * (max / 255) % (max + 1));
}

/* One frame's planes, packed as the library and Y4M both lay them out (little-endian words above 8). */
static void fill_frame(int t, uint32_t w, uint32_t h, int depth, int chroma, unsigned char **planes, lg_picture *pic) {
  const int bytes = depth > 8 ? 2 : 1;
  for (int p = 0; p < (chroma == LG_CHROMA_MONO ? 1 : 3); ++p) {
    uint32_t pw, ph;
    lg_plane_size(w, h, chroma, p, &pw, &ph);
    for (uint32_t y = 0; y < ph; ++y)
      for (uint32_t x = 0; x < pw; ++x) {
        const unsigned v = sample(t, p, (int)x, (int)y, depth);
        unsigned char *at = planes[p] + ((size_t)y * pw + x) * (size_t)bytes;
        if (bytes == 1) {
          at[0] = (unsigned char)v;
        } else {
          const uint16_t word = (uint16_t)v;
          memcpy(at, &word, 2); /* native order: little-endian on the machines this runs on */
        }
      }
    pic->plane[p] = planes[p];
    pic->stride[p] = (ptrdiff_t)pw * bytes;
  }
}

static int run(const char *command) { return system(command); }

static int check_clip(uint32_t w, uint32_t h, int frames, int chroma, int depth) {
  const int planes = chroma == LG_CHROMA_MONO ? 1 : 3, bytes = depth > 8 ? 2 : 1;
  size_t frame_bytes = 0, plane_bytes[3] = {0, 0, 0};
  for (int p = 0; p < planes; ++p) {
    uint32_t pw, ph;
    lg_plane_size(w, h, chroma, p, &pw, &ph);
    plane_bytes[p] = (size_t)pw * ph * (size_t)bytes;
    frame_bytes += plane_bytes[p];
  }
  unsigned char *frame = malloc(frame_bytes), *plane[3] = {frame, frame + plane_bytes[0], frame + plane_bytes[0] + plane_bytes[1]};
  lg_picture pic;
  char path[512], command[2048];
  const char *cs = chroma == LG_CHROMA_MONO ? (depth == 8 ? "mono" : "mono16") : (depth == 8 ? "420jpeg" : "420p16");
  const double rate = w == 1 ? 40 : 0.4;

  /* The clip as Y4M for clip3d, and pushed into the C encoder frame by frame. */
  snprintf(path, sizeof path, "%s/in.y4m", work);
  FILE *y4m = fopen(path, "wb");
  fprintf(y4m, "YUV4MPEG2 W%u H%u F25:1 C%s\n", w, h, cs);
  lg_encoder_settings s;
  lg_encoder_settings_init(&s);
  s.width = w;
  s.height = h;
  s.depth = (uint32_t)depth;
  s.chroma = chroma;
  s.rate = rate;
  lg_encoder *e;
  lg_encoder_create(&e);
  if (lg_encoder_start(e, &s) != LG_OK) return fprintf(stderr, "start: %s\n", lg_encoder_message(e)), 1;
  unsigned char *mine = NULL;
  size_t mine_size = 0;
  for (int t = 0; t <= frames; ++t) {
    lg_status status;
    if (t < frames) {
      fill_frame(t, w, h, depth, chroma, plane, &pic);
      fputs("FRAME\n", y4m);
      fwrite(frame, 1, frame_bytes, y4m);
      status = lg_encoder_push_frame(e, &pic);
    } else {
      status = lg_encoder_finish(e);
    }
    const uint8_t *out;
    size_t n;
    if (status != LG_OK || lg_encoder_take_output(e, &out, &n) != LG_OK)
      return fprintf(stderr, "encode: %s\n", lg_encoder_message(e)), 1;
    mine = realloc(mine, mine_size + n + 1);
    memcpy(mine + mine_size, out, n);
    mine_size += n;
  }
  lg_encoder_destroy(e);
  fclose(y4m);
  snprintf(command, sizeof command, "'%s' encode '%s/in.y4m' '%s/c.clip' --rate %g --quiet --force && "
                                    "'%s' decode '%s/c.clip' '%s/out.y4m' --rate 0.25 --quiet --force",
           clip3d, work, work, rate, clip3d, work, work);
  if (run(command) != 0) return fprintf(stderr, "clip3d failed\n"), 1;
  size_t theirs_size;
  snprintf(path, sizeof path, "%s/c.clip", work);
  unsigned char *theirs = read_file(path, &theirs_size);

  /* Every group's every plane stream. */
  lg_context *c;
  lg_context_create(&c);
  int differ = 0;
  const uint32_t groups = (uint32_t)(frames + 15) / 16;
  for (uint32_t g = 1; g <= groups; ++g)
    for (int p = 0; p < planes; ++p) {
      lg_buffer a = {0, 0}, b = {0, 0};
      if (lg_clip_extract(c, mine, mine_size, g, p, &a) != LG_OK || lg_clip_extract(c, theirs, theirs_size, g, p, &b) != LG_OK)
        return fprintf(stderr, "extract: %s\n", lg_context_message(c)), 1;
      if (a.size != b.size || memcmp(a.data, b.data, a.size) != 0) differ = 1;
      lg_buffer_free(&a);
      lg_buffer_free(&b);
    }
  lg_context_destroy(c);

  /* The frames at 0.25 against clip3d's Y4M (its header line, then "FRAME\n" and the planes). */
  lg_decoder *d;
  lg_decoder_create(&d);
  if (lg_decoder_feed(d, mine, mine_size) != LG_OK || lg_decoder_feed_end(d) != LG_OK)
    return fprintf(stderr, "decode: %s\n", lg_decoder_message(d)), 1;
  size_t decoded_size;
  snprintf(path, sizeof path, "%s/out.y4m", work);
  unsigned char *decoded = read_file(path, &decoded_size);
  const unsigned char *at = (const unsigned char *)strchr((const char *)decoded, '\n') + 1;
  for (int t = 0; t < frames && !differ; ++t, at += 6 + frame_bytes) {
    fill_frame(t, w, h, depth, chroma, plane, &pic);
    if (lg_decoder_read_frames(d, (uint64_t)t, 1, 0.25, &pic, NULL) != LG_OK)
      return fprintf(stderr, "read: %s\n", lg_decoder_message(d)), 1;
    if ((size_t)(at - decoded) + 6 + frame_bytes > decoded_size || memcmp(at + 6, frame, frame_bytes) != 0) differ = 2;
  }
  lg_decoder_destroy(d);
  printf("%ux%u %2d frames %-5s %2d-bit: %s\n", w, h, frames, chroma == LG_CHROMA_MONO ? "mono" : "4:2:0", depth,
         differ == 0 ? "same streams and frames as clip3d" : differ == 1 ? "STREAMS DIFFER" : "FRAMES DIFFER");
  free(frame);
  free(mine);
  free(theirs);
  free(decoded);
  return differ != 0;
}

int main(int argc, char **argv) {
  if (argc != 3) return fprintf(stderr, "usage: clip_agreement CLIP3D WORK_DIR\n"), 2;
  clip3d = argv[1];
  work = argv[2];
  static const uint32_t sizes[3][2] = {{1, 1}, {99, 77}, {352, 288}};
  static const int frame_counts[4] = {1, 16, 17, 40};
  int failures = 0;
  for (int i = 0; i < 3; ++i)
    for (int f = 0; f < 4; ++f)
      for (int chroma = LG_CHROMA_MONO; chroma <= LG_CHROMA_420; ++chroma)
        for (int depth = 8; depth <= 16; depth += 8)
          failures += check_clip(sizes[i][0], sizes[i][1], frame_counts[f], chroma, depth);
  printf("%d passed, %d failed\n", 3 * 4 * 2 * 2 - failures, failures);
  return failures != 0;
}
