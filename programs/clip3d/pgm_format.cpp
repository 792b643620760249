// PGM parsing (header fields, comments, bounded sizes) and writing.
#include "pgm_format.h"

#include "clip_error.h"
#include "sample_bytes.h"
#include "video_format.h"

namespace clip3d {

namespace {

bool Is_Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next decimal header field after white space and comments; -1 when there is none or it is too big.
long Header_Number(const std::string &b, size_t *at) {
  // Goes round again after a comment, since more white space or another comment may follow it.
  for (;;) {
    while (*at < b.size() && Is_Space(b[*at])) ++*at;
    if (*at < b.size() && b[*at] == '#') {
      while (*at < b.size() && b[*at] != '\n') ++*at;
      continue;
    }
    break;
  }
  long v = -1;
  while (*at < b.size() && b[*at] >= '0' && b[*at] <= '9') {
    v = (v < 0 ? 0 : v) * 10 + (b[*at] - '0');
    // Tested after each digit, so v is at most 1000000 before the next step and 10000009 after it,
    // which fits even a 32-bit long.
    if (v > 1000000) return -1;
    ++*at;
  }
  return v;
}

} // namespace

Gray_Image Parse_PGM(const std::string &bytes, const std::string &name) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5')
    throw File_Error(name, "not a binary PGM picture (no P5 header)");
  size_t at = 2;
  const long width = Header_Number(bytes, &at);
  const long height = Header_Number(bytes, &at);
  const long max_value = Header_Number(bytes, &at);
  // A field that could not be read is -1 and fails these tests too. The header must end in a white
  // space byte.
  if (width < 1 || height < 1 || max_value < 1 || max_value > 65535 || at >= bytes.size() ||
      !Is_Space(bytes[at]))
    throw File_Error(name, "broken PGM header");
  if (width > max_frame_side || height > max_frame_side)
    throw File_Error(name, "PGM size " + std::to_string(width) + "x" + std::to_string(height) + " is too large");
  // Only one byte is skipped: the first sample may itself have the value of a space or a '#'.
  ++at; // the single white space before the samples
  Gray_Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.depth = Depth_For_Max(static_cast<unsigned>(max_value));
  const size_t bytes_per_sample = max_value > 255 ? 2 : 1;
  // Widened before multiplying. 1920x1080 with a maximum of 1023 takes two bytes per sample,
  // 4147200 in all; bytes beyond that are ignored.
  const size_t want = static_cast<size_t>(width) * static_cast<size_t>(height) * bytes_per_sample;
  if (bytes.size() - at < want) throw File_Error(name, "PGM samples cut short");
  Samples_From_Bytes(bytes.substr(at, want), static_cast<int>(bytes_per_sample), Byte_Order::big, &image.samples);
  return image;
}

std::string PGM_Bytes(int width, int height, int depth, const std::vector<uint16_t> &samples) {
  // Depth 10 gives 1023 and two bytes per sample; depth 8 gives 255 and one.
  const unsigned max_value = (1u << depth) - 1u;
  std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                    std::to_string(max_value) + "\n";
  Append_Sample_Bytes(samples, depth > 8 ? 2 : 1, max_value, Byte_Order::big, &out);
  return out;
}

} // namespace clip3d
