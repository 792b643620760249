// Image_BW::transform and Image_BW::recover on whole volumes read from raster fixture files: the
// lowest-band mean and shift, the refusals, the printed start and time lines, and the exact return of
// 8-bit pixels through transform, recover and the writer's rounding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "exact_text.h"
#include "volume.h"
#include "process_runner.h"
#include "raster_fixture.h"
#include "raster_volume.h"

using namespace lossy_gray::detail;

namespace {

// Feeds pixel functions through sequence files into an Image_BW, then checks what transform leaves
// in the volume and what recover returns. The tests rest on one state rule: transform accepts a
// volume only while it holds pixels, recover only while it holds coefficients, and each success
// moves the volume to the other state. Both work in place, so original values must be copied
// beforehand or computed again. The last tests skip the files and start from reset, already in the
// coefficient state.
constexpr int Frames = 16;

// Writes a 16-frame sequence (frames 1 to 16) and reads it into img through the program's own reader.
void Load_Sequence(Image_BW &img, int width, int height, int bytes,
                   const std::function<unsigned(int x, int y, int z)> &pixel) {
  const std::string keyword = Make_Temp_Dir("wavelet") + "/seq";
  std::vector<std::vector<unsigned>> frames;
  for (int z = 0; z < Frames; ++z) {
    // Rows follow one another, so (x, y) sits at y * width + x: at width 80, pixel (3, 2) is
    // element 163.
    std::vector<unsigned> v(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) v[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel(x, y, z);
    frames.push_back(v);
  }
  Write_Raster_Sequence(keyword, 1, width, height, bytes, frames);
  // read_sequence is given no frame range, so Read_dim must come first and set up img. Frame
  // numbers start at 1, which makes z = 0 frame 1.
  Raster_Volume::Read_dim(img, keyword.c_str(), 1, Frames);
  Raster_Volume::read_sequence(img, keyword.c_str(), bytes);
}


// Flattens the volume with z running fastest, so (x, y, z) lands at (x * p.y + y) * p.z + z. Loops
// that walk a snapshot with a running counter must nest in this same order.
std::vector<float> Snapshot(Image_BW &img) {
  const Image_Coord p = img.pyramid_dim();
  std::vector<float> v;
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) v.push_back(img(x, y, z));
  return v;
}

// Three levels each halve an axis, which leaves the first eighth of it: for 64 x 64 x 16, x < 8, y
// < 8 and z < 2.
bool In_Lowest_Band(const Image_Coord &p, int x, int y, int z) {
  return x < p.x / 8 && y < p.y / 8 && z < p.z / 8;
}

// ---- Constant sequences: the stated lowest-band values, shift and mean.

struct Constant_Case {
  unsigned value;
  int mean, shift;
  double lowest_before; // lowest-band value before the mean is removed
};

void PrintTo(const Constant_Case &c, std::ostream *os) { *os << "value " << c.value; }

class ConstantSequence : public ::testing::TestWithParam<Constant_Case> {};

TEST_P(ConstantSequence, LowestBandMeanAndShift) {
  const Constant_Case c = GetParam();
  Image_BW img;
  Load_Sequence(img, 80, 64, 1, [&](int, int, int) { return c.value; });
  img.transform(0);
  EXPECT_EQ(img.transform_mean(), c.mean);
  EXPECT_EQ(img.mean_shift(), c.shift);
  EXPECT_EQ(img.pyramid_levels(), 3);
  EXPECT_EQ(img.temporal_levels(), 3);
  EXPECT_EQ(img.smoothing_factor(), 0);
  // Each shift step is a factor of 4, so 724 with shift 1 stands for 2896 and the band should keep
  // 2896.4 - 2896 = 0.4.
  const double removed = c.mean * std::pow(4.0, c.shift);
  const Image_Coord p = img.pyramid_dim();
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) {
        if (In_Lowest_Band(p, x, y, z))
          ASSERT_NEAR(img(x, y, z), c.lowest_before - removed, 0.05) << x << " " << y << " " << z;
        else
          ASSERT_NEAR(img(x, y, z), 0.0, 0.02) << "high band at " << x << " " << y << " " << z;
      }
}

// A constant gains about sqrt(2) per axis and level, nine times in all, or 2^4.5 = 22.63. For 255
// the band is 5770.1: one division by 4 gives 1442, above the 1000 that RoundTrip allows as a
// mean, while two give 360.6, rounded to 361. What remains is then negative, 5770.1 - 5776 = -5.9.
INSTANTIATE_TEST_SUITE_P(Values, ConstantSequence,
                         ::testing::Values(Constant_Case{128, 724, 1, 2896.4},
                                           Constant_Case{255, 361, 2, 5770.1},
                                           Constant_Case{1, 23, 0, 22.63}),
                         [](const ::testing::TestParamInfo<Constant_Case> &param_info) {
                           return "value" + std::to_string(param_info.param.value);
                         });

// ---- The printed lines and the refusals.

TEST(TransformRefusals, SmoothingOutsideZeroToSeven) {
  for (int smoothing : {8, -1}) {
    Image_BW img;
    // A proper pixel volume is loaded so that the smoothing factor is the only ground for refusal.
    Load_Sequence(img, 64, 64, 1, [](int, int, int) { return 9u; });
    EXPECT_PROGRAM_EXIT(img.transform(smoothing), ::testing::ExitedWithCode(1),
                        Exactly(Error_Report("invalid < Image_BW > smoothing factor")))
        << smoothing;
  }
}

TEST(TransformRefusals, OnlyAPixelVolumeIsTransformed) {
  Image_BW empty;
  EXPECT_PROGRAM_EXIT(empty.transform(0), ::testing::ExitedWithCode(1),
              Exactly(Error_Report("cannot transform < Image_BW >")));
  Image_BW coefficients;
  // reset alone puts the volume in the coefficient state, so transform refuses it although
  // smoothing 0 is valid.
  coefficients.reset({64, 64, Frames}, 1, 0, 0, 1, Frames, 0);
  EXPECT_PROGRAM_EXIT(coefficients.transform(0), ::testing::ExitedWithCode(1),
              Exactly(Error_Report("cannot transform < Image_BW >")));
  Image_BW twice;
  Load_Sequence(twice, 64, 64, 1, [](int, int, int) { return 9u; });
  twice.transform(0);
  EXPECT_PROGRAM_EXIT(twice.transform(0), ::testing::ExitedWithCode(1), Exactly(Error_Report("cannot transform < Image_BW >")));
}

TEST(RecoverRefusals, OnlyACoefficientVolumeIsRecovered) {
  Image_BW empty;
  EXPECT_PROGRAM_EXIT(empty.recover(), ::testing::ExitedWithCode(1), Exactly(Error_Report("cannot recover < Image_BW >")));
  Image_BW pixels;
  Load_Sequence(pixels, 64, 64, 1, [](int, int, int) { return 9u; });
  EXPECT_PROGRAM_EXIT(pixels.recover(), ::testing::ExitedWithCode(1), Exactly(Error_Report("cannot recover < Image_BW >")));
  pixels.transform(0);
  pixels.recover();
  EXPECT_EQ(pixels.pyramid_levels(), 0);
  EXPECT_PROGRAM_EXIT(pixels.recover(), ::testing::ExitedWithCode(1), Exactly(Error_Report("cannot recover < Image_BW >")));
}

// ---- Transform, recover and rounding give every 8-bit pixel back.

struct Round_Trip_Case {
  // Selects the pattern in Pixel_Of and also begins the test name, so it may hold only letters,
  // digits and underscores.
  const char *content;
  int width, height, smoothing;
};

// Depends only on its arguments, so the round trip can call it again for the expected pixel. Noise
// at (1, 0, 0) is 7919 % 256 = 239. Extremes give 255 at (3, 0, 0) and 0 at (3, 5, 0), and flip
// with every frame. An unknown name falls through to the smooth pattern, which stays within 0 to
// 255.
unsigned Pixel_Of(const std::string &content, int x, int y, int z) {
  if (content == "noise") // independent values everywhere: the hardest texture
    return (static_cast<unsigned>(x) * 7919u + static_cast<unsigned>(y) * 104729u +
            static_cast<unsigned>(z) * 1299709u + static_cast<unsigned>(x * y) * 31u) % 256u;
  if (content == "extremes") // full-range steps between 0 and 255
    return ((x / 3 + y / 5 + z) % 2) != 0 ? 255u : 0u;
  // a moving smooth pattern
  return static_cast<unsigned>(127.5 + 127.5 * std::sin(0.11 * x + 0.07 * y + 0.4 * z) * std::cos(0.05 * (x - y)));
}

void PrintTo(const Round_Trip_Case &c, std::ostream *os) {
  *os << c.content << " " << c.width << "x" << c.height << " smoothing " << c.smoothing;
}

class RoundTrip : public ::testing::TestWithParam<Round_Trip_Case> {};

TEST_P(RoundTrip, EveryPixelComesBack) {
  const Round_Trip_Case c = GetParam();
  Image_BW img;
  Load_Sequence(img, c.width, c.height, 1, [&](int x, int y, int z) { return Pixel_Of(c.content, x, y, z); });
  const std::vector<float> before = Snapshot(img); // padding included
  img.transform(c.smoothing);
  EXPECT_EQ(img.smoothing_factor(), c.smoothing);
  EXPECT_LE(img.transform_mean(), 1000);
  img.recover();
  EXPECT_EQ(img.pyramid_levels(), 0);
  const std::vector<float> after = Snapshot(img);
  const Image_Coord p = img.pyramid_dim();
  size_t i = 0;
  double largest = 0;
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z, ++i) {
        // Padding counts here too, so i must advance for every stored element, not just for those
        // inside the picture.
        largest = std::max(largest, std::fabs(static_cast<double>(after[i]) - before[i]));
        if (x < c.width && y < c.height) {
          // Adding 0.499 before floor absorbs small errors on both sides of an integer: 99.996
          // gives floor(100.495) = 100, and 100.004 gives floor(100.503) = 100.
          ASSERT_EQ(std::floor(after[i] + 0.499), Pixel_Of(c.content, x, y, z)) << x << " " << y << " " << z;
        }
      }
  EXPECT_LT(largest, 0.004) << "largest difference before rounding, padding included";
}

// 131 x 125 and 97 x 70 cannot be halved evenly three times, so they exercise padding; smoothing 0
// and 7 are the ends of the accepted range.
INSTANTIATE_TEST_SUITE_P(Contents, RoundTrip,
                         ::testing::Values(Round_Trip_Case{"noise", 64, 64, 0}, Round_Trip_Case{"noise", 64, 64, 7},
                                           Round_Trip_Case{"noise", 131, 125, 0}, Round_Trip_Case{"noise", 131, 125, 7},
                                           Round_Trip_Case{"extremes", 176, 144, 0},
                                           Round_Trip_Case{"extremes", 97, 70, 7},
                                           Round_Trip_Case{"smooth", 352, 288, 0},
                                           Round_Trip_Case{"smooth", 200, 100, 4}),
                         [](const ::testing::TestParamInfo<Round_Trip_Case> &param_info) {
                           const Round_Trip_Case &c = param_info.param;
                           return std::string(c.content) + "_" + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + "_s" + std::to_string(c.smoothing);
                         });

// ---- Recovery of a volume set up by reset, as the decoder does.

TEST(RecoverFromReset, AllZeroWithMeanZeroGivesZeros) {
  Image_BW img;
  img.reset({72, 64, Frames}, 1, 0, 0, 1, Frames, 3);
  img.recover();
  const std::vector<float> v = Snapshot(img);
  for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], 0.0f) << i;
}

TEST(RecoverFromReset, MeanAloneGivesAConstant) {
  Image_BW img;
  // All coefficients are zero, so the picture comes from the mean alone: 724 * 4 = 2896 in the
  // lowest band, which recovers to about 127.99.
  img.reset({80, 64, Frames}, 1, 724, 1, 1, Frames, 0);
  img.recover();
  const std::vector<float> v = Snapshot(img);
  for (size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(v[i], 128.0, 0.05) << i; // 2896 / 2^4.5
}

} // namespace
