// bench_transform: CPU seconds of Image_BW::transform and Image_BW::recover on a 352x288x16 volume of
// textured pixels, and of the fast and plain spatial stages alone, for comparison.
//
//   bench_transform [REPEATS]     (default 5; the fastest run of each is printed)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image_bw3D.h"
#include "wavelet_transform.h"
#include "bench_support.h"

namespace {

constexpr int Width = 352, Height = 288, Frames = 16;


unsigned Pixel(int x, int y, int z) {
  const double smooth = 127.5 + 100.0 * std::sin(0.05 * x + 0.03 * y + 0.3 * z);
  const unsigned noise = (static_cast<unsigned>(x) * 7919u + static_cast<unsigned>(y) * 104729u +
                          static_cast<unsigned>(z) * 1299709u) % 27u;
  return static_cast<unsigned>(smooth) + noise - 13u;
}

// A volume in the pixel state: an all-zero reset volume recovers to zeros, which are then overwritten.
void Make_Pixels(Image_BW &img) {
  {
    Quiet_Stdout quiet;
    img.reset({Width, Height, Frames}, 1, 0, 0, 1, Frames, 0);
    img.recover();
  }
  for (int x = 0; x < Width; ++x)
    for (int y = 0; y < Height; ++y)
      for (int z = 0; z < Frames; ++z) img(x, y, z) = static_cast<Pel_Type>(Pixel(x, y, z));
}

} // namespace

int main(int argc, char **argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  double transform_best = 1e30, recover_best = 1e30, fast_best = 1e30, plain_best = 1e30;
  Image_BW img;
  for (int r = 0; r < repeats; ++r) {
    Make_Pixels(img);
    {
      Quiet_Stdout quiet;
      double t0 = Cpu_Seconds();
      img.transform(3);
      double t1 = Cpu_Seconds();
      img.recover();
      double t2 = Cpu_Seconds();
      transform_best = std::min(transform_best, t1 - t0);
      recover_best = std::min(recover_best, t2 - t1);
    }

    // The spatial stages alone, on a copy of the pixels.
    std::vector<Pel_Type> volume(static_cast<size_t>(Width) * Height * Frames);
    for (size_t i = 0; i < volume.size(); ++i) volume[i] = static_cast<Pel_Type>(i % 251);
    const Volume_View v{volume.data(), Width, Height, Frames, Frames};
    std::vector<Pel_Type> work(std::max(Spatial_Work_Size(v), Spatial_Reference_Work_Size(v)));
    double t0 = Cpu_Seconds();
    Forward_Spatial(v, 3, 3, work.data());
    Inverse_Spatial(v, 3, 3, work.data());
    double t1 = Cpu_Seconds();
    Forward_Spatial_Reference(v, 3, 3, work.data());
    Inverse_Spatial_Reference(v, 3, 3, work.data());
    double t2 = Cpu_Seconds();
    fast_best = std::min(fast_best, t1 - t0);
    plain_best = std::min(plain_best, t2 - t1);
  }
  std::printf("volume %dx%dx%d, smoothing 3, fastest of %d runs (CPU seconds)\n", Width, Height, Frames, repeats);
  std::printf("  transform                     %8.4f\n", transform_best);
  std::printf("  recover                       %8.4f\n", recover_best);
  std::printf("  spatial stages, fast form     %8.4f (forward + inverse)\n", fast_best);
  std::printf("  spatial stages, plain form    %8.4f (forward + inverse)\n", plain_best);
  return 0;
}
