// dec3d on streams that enc3d never wrote: a valid header followed by arbitrary bytes. The decoder acts on
// whatever symbols it reads, so every such file must decode to frames (or stop with the decoder's own
// end-of-file error) without a crash; the sanitizer build checks that no memory is misused on the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "decoder_runs.h"
#include "exact_text.h"
#include "process_runner.h"

namespace {

struct Garbage_Case {
  int width, height, pel_bytes, smoothing, threshold_bits, mean_shift, mean;
  size_t body_bytes;
};

std::string Garbage_File(const Garbage_Case &c, std::mt19937 &rng) {
  std::string file = Header_Only_File(c.width, c.height, 16, c.threshold_bits, c.pel_bytes, c.smoothing,
                                      c.mean_shift, c.mean);
  for (size_t i = 0; i < c.body_bytes; ++i) file.push_back(static_cast<char>(rng() & 0xFF));
  return file;
}

// The rate whose budget lies a few bytes inside a file of n bytes.
std::string Rate_Within(size_t n, int width, int height) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", (static_cast<double>(n) - 4.0) * 8.0 / (width * height * 16.0));
  return text;
}

TEST(Dec3dRobustness, ArbitraryBodiesDecodeToFramesOfTheRightSize) {
  std::mt19937 rng(20261216);
  const int sizes[][2] = {{64, 64}, {128, 80}, {176, 144}, {131, 125}};
  for (int n = 0; n < 24; ++n) {
    const int *size = sizes[n % 4];
    Garbage_Case c{size[0], size[1], 1 + n % 2, n % 8, static_cast<int>(rng() % 32),
                   static_cast<int>(rng() % 16), static_cast<int>(rng() % 1001), 16 + rng() % 12000};
    SCOPED_TRACE("case " + std::to_string(n) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                 " threshold_bits " + std::to_string(c.threshold_bits) + " body " + std::to_string(c.body_bytes));
    const std::string dir = Make_Temp_Dir("dec_garbage");
    const std::string file = Garbage_File(c, rng);
    Write_File(dir + "/in.cmp", file);
    const Process_Result r = Run_Process(
        {DEC3D_PATH, "-s", "in.cmp", "out", "1", "16", Rate_Within(file.size(), c.width, c.height)}, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t frame_bytes = (c.pel_bytes == 1 ? 32 + 768 : 32) +
                               static_cast<size_t>(c.width) * c.height * c.pel_bytes;
    for (int f = 1; f <= 16; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "/outR%03d", f);
      EXPECT_EQ(Read_File(dir + name).size(), frame_bytes) << name;
    }
  }
}

TEST(Dec3dRobustness, ArbitraryBodyReadFarPastItsEndStopsWithTheEndOfFileError) {
  std::mt19937 rng(7);
  const Garbage_Case c{176, 144, 1, 0, 12, 1, 600, 2000};
  const std::string dir = Make_Temp_Dir("dec_garbage_end");
  Write_File(dir + "/in.cmp", Garbage_File(c, rng));
  const Process_Result r = Run_Process({DEC3D_PATH, "-s", "in.cmp", "out", "1", "16", "4"}, "", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Error_Report("< Decoder > end of file reached"));
}

} // namespace
