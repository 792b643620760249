// Group and file helpers for the library tests.
#include "library_fixture.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "volume.h"
#include "raster_volume.h"

using namespace lossy_gray::detail;

// Supplies the library tests with input groups, either loaded from raster frames through an image
// object or computed from a seed, and with the rate that reaches a wanted byte count. When
// loading, the dimension call over the inclusive frame range comes before the pixel read on the
// same image, which is then stored into the group.
lossy_gray::Group Read_Group(const std::string &keyword, int first, int bytes) {
  Image_BW img;
  Raster_Volume::Read_dim(img, keyword.c_str(), first, first + lossy_gray::group_frames - 1);
  Raster_Volume::read_sequence(img, keyword.c_str(), bytes);
  lossy_gray::Group g;
  img.store(g);
  return g;
}

Bytes Read_Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

lossy_gray::Group Synthetic_Group(int width, int height, int bytes, unsigned seed) {
  lossy_gray::Group g(width, height, bytes);
  const int top = bytes == 2 ? 4095 : 255;
  unsigned state = seed * 2654435761u + 1;
  for (int f = 0; f < lossy_gray::group_frames; ++f)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        state = state * 1103515245u + 12345u;
        const double wave = std::sin(0.07 * (x + 2 * f + static_cast<int>(seed))) * std::cos(0.05 * (y - f));
        // Takes bits from 16 up because the low bits of this power-of-two generator repeat
        // quickly; the result is -4..4.
        const int noise = static_cast<int>((state >> 16) % 9) - 4;
        // With top 255 the wave spans 25..229, so noise keeps it within 21..233.
        int v = static_cast<int>((0.5 + 0.4 * wave) * top) + noise;
        v = v < 0 ? 0 : (v > top ? top : v);
        g.at(f, y, x) = static_cast<uint16_t>(v);
      }
  return g;
}

// The first loop steps down until the budget falls short, so the second stops at the first float
// that reaches it.
float Rate_For_Budget(long budget, int width, int height) {
  // Start below the rate and step up one float at a time: the budget grows monotonically with it.
  float r = static_cast<float>((budget + 1.0) * 8.0 / (static_cast<double>(width) * height * lossy_gray::group_frames));
  while (r > 0 && lossy_gray::byte_budget(r, width, height) >= budget) r = std::nextafter(r, 0.0f);
  while (lossy_gray::byte_budget(r, width, height) < budget) r = std::nextafter(r, 1e30f);
  return r;
}
