/* progressive_decode.c: a clip file decoded as it would arrive from a network, in chunks of 4096 bytes:
 * after each chunk, every group whose bytes have begun to arrive, at the best rate they allow so far.
 * Usage: progressive_decode CLIP (encode_decode writes one; so does clip3d encode).
 * Build as encode_decode.c says. */
#include <lossy_gray/lossy_gray.h>

#include <stdio.h>
#include <stdlib.h>

static int fail(const char *what, lg_status status, const char *message) {
  fprintf(stderr, "%s: %s (%s)\n", what, lg_status_text(status), message);
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: progressive_decode CLIP\n");
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  if (!in) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  lg_decoder *decoder;
  lg_status s;
  if ((s = lg_decoder_create(&decoder)) != LG_OK) return fail("create", s, "");
  uint8_t chunk[4096];
  uint8_t *frames = NULL; /* room for one group's frames, sized once the header is in */
  lg_picture pictures[16];
  size_t received = 0, n;
  while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) {
    if ((s = lg_decoder_feed(decoder, chunk, n)) != LG_OK) return fail("feed", s, lg_decoder_message(decoder));
    received += n;
    lg_clip_info clip;
    lg_clip_info_init(&clip);
    if (lg_decoder_info(decoder, &clip) != LG_OK) continue; /* the header is not whole yet */
    if (!frames) {
      /* Each plane at its own size (none for mono's chroma), one buffer per frame: Y, then U and V. */
      uint32_t w[3] = {0, 0, 0}, h[3] = {0, 0, 0};
      size_t plane_bytes[3], frame_bytes = 0;
      const size_t sample = clip.depth > 8 ? 2 : 1;
      for (int p = 0; p < 3; ++p) {
        if (p < clip.planes) lg_plane_size(clip.width, clip.height, clip.chroma, p, &w[p], &h[p]);
        plane_bytes[p] = (size_t)w[p] * h[p] * sample;
        frame_bytes += plane_bytes[p];
      }
      frames = malloc(16 * frame_bytes);
      if (!frames) return 1;
      for (int t = 0; t < 16; ++t) {
        uint8_t *at = frames + t * frame_bytes;
        for (int p = 0; p < 3; ++p) {
          pictures[t].plane[p] = at;
          pictures[t].stride[p] = (ptrdiff_t)(w[p] * sample);
          at += plane_bytes[p];
        }
      }
    }
    printf("%6zu bytes:", received);
    lg_group_info group;
    lg_group_info_init(&group);
    for (uint32_t g = 0; lg_decoder_group_info(decoder, g, &group) == LG_OK; ++g) {
      lg_read_result result;
      lg_read_result_init(&result);
      s = lg_decoder_read_frames(decoder, group.first_frame, group.frames, LG_RATE_ALL, pictures, &result);
      if (s == LG_OK)
        printf(" frames %2llu-%2llu at %.3f", (unsigned long long)group.first_frame,
               (unsigned long long)(group.first_frame + group.frames - 1), result.rate_reached);
      else if (s != LG_ERROR_NEED_MORE_DATA)
        return fail("decode", s, lg_decoder_message(decoder));
    }
    printf("\n");
  }
  fclose(in);
  if ((s = lg_decoder_feed_end(decoder)) != LG_OK) return fail("end", s, lg_decoder_message(decoder));
  lg_decoder_destroy(decoder);
  free(frames);
  return 0;
}
