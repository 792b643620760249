// Reduced decodes against a full decode and a full decode followed by a resize, on one clip file: every
// frame decoded through the C interface on one thread, best processor time of three runs. The resize is
// a box filter (the mean of each N x N block of every plane), the cheapest a caller would write; the
// clip must have 8-bit samples.
// Usage: bench_reduced CLIP_FILE [RATE]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "lossy_gray/lossy_gray.h"

namespace {

struct Planes {
  uint32_t width[3] = {0, 0, 0}, height[3] = {0, 0, 0};
  int count = 0, bytes = 1;
};

Planes Planes_Of(const lg_clip_info &info) {
  Planes p;
  p.count = info.planes;
  p.bytes = info.depth > 8 ? 2 : 1;
  for (int i = 0; i < p.count; ++i) lg_plane_size(info.width, info.height, info.chroma, i, &p.width[i], &p.height[i]);
  return p;
}

// Frames of one group's worth in the caller's memory.
struct Frame_Store {
  std::vector<std::vector<unsigned char>> memory;
  std::vector<lg_picture> pictures;
  Frame_Store(const Planes &p, uint32_t frames) : memory(frames), pictures(frames) {
    for (uint32_t f = 0; f < frames; ++f) {
      memory[f].resize(static_cast<size_t>(p.width[0]) * p.height[0] * 3 * static_cast<size_t>(p.bytes));
      size_t at = 0;
      for (int i = 0; i < p.count; ++i) {
        pictures[f].plane[i] = memory[f].data() + at;
        pictures[f].stride[i] = static_cast<ptrdiff_t>(p.width[i]) * p.bytes;
        at += static_cast<size_t>(p.width[i]) * p.height[i] * static_cast<size_t>(p.bytes);
      }
    }
  }
};

// The mean of every scale x scale block of an 8-bit plane (blocks cut at the edges).
void Box_Shrink(const unsigned char *in, uint32_t w, uint32_t h, uint32_t scale, std::vector<unsigned char> *out) {
  const uint32_t ow = (w + scale - 1) / scale, oh = (h + scale - 1) / scale;
  out->resize(static_cast<size_t>(ow) * oh);
  for (uint32_t by = 0; by < oh; ++by)
    for (uint32_t bx = 0; bx < ow; ++bx) {
      uint32_t sum = 0, n = 0;
      for (uint32_t y = by * scale; y < std::min(h, (by + 1) * scale); ++y)
        for (uint32_t x = bx * scale; x < std::min(w, (bx + 1) * scale); ++x, ++n) sum += in[y * w + x];
      (*out)[by * ow + bx] = static_cast<unsigned char>((sum + n / 2) / n);
    }
}

// Decodes every frame at the reduction; with resize > 1 (and no reduction) shrinks each frame after.
// Returns the frames written.
uint64_t Decode_All(const std::string &clip, double rate, uint32_t scale, uint32_t step, uint32_t resize) {
  lg_decoder *d = nullptr;
  lg_decoder_create(&d);
  lg_decoder_set_threads(d, 1);
  lg_decoder_feed(d, clip.data(), clip.size());
  lg_decoder_feed_end(d);
  if (lg_decoder_set_reduction(d, scale, step) != LG_OK) {
    std::fprintf(stderr, "bench_reduced: %s\n", lg_decoder_message(d));
    std::exit(1);
  }
  lg_clip_info info;
  lg_clip_info_init(&info);
  lg_decoder_info(d, &info);
  const Planes planes = Planes_Of(info);
  if (planes.bytes != 1) {
    std::fprintf(stderr, "bench_reduced: the resize takes 8-bit clips only\n");
    std::exit(1);
  }
  Frame_Store store(planes, LG_GROUP_FRAMES);
  std::vector<unsigned char> shrunk;
  uint64_t written = 0;
  for (uint64_t first = 0; first < info.frames; first += LG_GROUP_FRAMES / step) {
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(LG_GROUP_FRAMES / step, info.frames - first));
    if (lg_decoder_read_frames(d, first, count, rate, store.pictures.data(), nullptr) != LG_OK) {
      std::fprintf(stderr, "bench_reduced: %s\n", lg_decoder_message(d));
      std::exit(1);
    }
    if (resize > 1)
      for (uint32_t f = 0; f < count; ++f)
        for (int p = 0; p < planes.count; ++p)
          Box_Shrink(static_cast<const unsigned char *>(store.pictures[f].plane[p]), planes.width[p], planes.height[p],
                     resize, &shrunk);
    written += count;
  }
  lg_decoder_destroy(d);
  return written;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_reduced CLIP_FILE [RATE]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string clip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const double rate = argc > 2 ? std::stod(argv[2]) : LG_RATE_ALL;
  struct Run {
    const char *what;
    uint32_t scale, step, resize;
  };
  const Run runs[] = {
      {"full decode", 1, 1, 1},
      {"full decode, then box resize to 1/2", 1, 1, 2},
      {"full decode, then box resize to 1/4", 1, 1, 4},
      {"full decode, then box resize to 1/8", 1, 1, 8},
      {"reduced decode, 1/2 size", 2, 1, 1},
      {"reduced decode, 1/4 size", 4, 1, 1},
      {"reduced decode, 1/8 size", 8, 1, 1},
      {"reduced decode, 1/2 frame rate", 1, 2, 1},
      {"reduced decode, 1/4 frame rate", 1, 4, 1},
      {"reduced decode, 1/2 size and 1/2 frame rate", 2, 2, 1},
      {"reduced decode, 1/4 size and 1/4 frame rate", 4, 4, 1},
  };
  double full = 0;
  std::printf("| %-46s | %8s | %12s | %8s |\n", "run", "frames", "CPU seconds", "vs full");
  std::printf("|---|---|---|---|\n");
  for (const Run &r : runs) {
    double best = 1e30;
    uint64_t frames = 0;
    for (int i = 0; i < 3; ++i) {
      const double start = Cpu_Seconds();
      frames = Decode_All(clip, rate, r.scale, r.step, r.resize);
      best = std::min(best, Cpu_Seconds() - start);
    }
    if (full == 0) full = best;
    std::printf("| %-46s | %8llu | %12.3f | %7.2fx |\n", r.what, static_cast<unsigned long long>(frames), best,
                best > 0 ? full / best : 0.0);
  }
  return 0;
}
