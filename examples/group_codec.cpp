// group_codec.cpp: the C++ header lossy_gray/codec.h, which codes one group of 16 frames at a time:
// a group encoded in memory, decoded at half the rate, and its mean PSNR printed.
#include <lossy_gray/codec.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
  // 16 frames of 176x144, 1 byte per pixel: a pattern that moves from frame to frame.
  lossy_gray::Group group(176, 144, 1);
  for (int f = 0; f < lossy_gray::group_frames; ++f)
    for (int y = 0; y < group.height; ++y)
      for (int x = 0; x < group.width; ++x)
        group.at(f, y, x) = static_cast<uint16_t>((x * x / 64 + 3 * y + 4 * f) % 256);
  try {
    const float rate = 1.0f; // bits per pixel
    const std::vector<unsigned char> coded = lossy_gray::encode(group, rate);
    const lossy_gray::Decoded half = lossy_gray::decode(coded.data(), coded.size(), rate / 2);
    // A frame without error has no finite PSNR: it counts as 100 dB, as clip3d's report counts it.
    double sum = 0;
    for (const lossy_gray::Frame_Quality &q : lossy_gray::compare(half.frames, group, 255.0f))
      sum += q.identical ? 100.0 : q.psnr;
    std::printf("%zu bytes at %.2f bits/pixel; decoded at %.3f bits/pixel: mean PSNR %.2f dB\n",
                coded.size(), rate, half.rate(), sum / lossy_gray::group_frames);
  } catch (const lossy_gray::Error &e) {
    std::fprintf(stderr, "codec failure: %s\n", e.what());
    return 1;
  }
  return 0;
}
