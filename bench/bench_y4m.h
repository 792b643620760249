// Reading the real clips the benchmarks measure: an 8-bit 4:2:0 Y4M file as the clip layer's frames.
#ifndef LG_BENCH_Y4M_H
#define LG_BENCH_Y4M_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "clip_format.h"

namespace lossy_gray::detail::lg_clip {

// The frames of an 8-bit 4:2:0 Y4M file (header tags other than W and H ignored).
inline bool Read_Y4M(const std::string &path, Clip_Format *f, std::vector<Frame> *frames) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t eol = bytes.find('\n');
  if (bytes.compare(0, 10, "YUV4MPEG2 ") != 0 || eol == std::string::npos) return false;
  const std::string head = bytes.substr(0, eol);
  f->width = std::atoi(head.c_str() + head.find(" W") + 2);
  f->height = std::atoi(head.c_str() + head.find(" H") + 2);
  f->depth = 8;
  f->chroma = Chroma::c420;
  size_t at = eol + 1;
  while (at < bytes.size()) {
    at = bytes.find('\n', at) + 1; // past "FRAME..."
    Frame frame;
    for (int p = 0; p < 3; ++p) {
      const size_t n = f->plane_samples(p);
      if (at + n > bytes.size()) return !frames->empty();
      const unsigned char *first = reinterpret_cast<const unsigned char *>(bytes.data()) + at;
      frame.planes.emplace_back(first, first + n);
      at += n;
    }
    frames->push_back(frame);
  }
  return !frames->empty();
}

} // namespace lossy_gray::detail::lg_clip

#endif
