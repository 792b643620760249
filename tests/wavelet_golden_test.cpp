// The transform on the golden sequences: the mean, shift and smoothing it produces must equal those in
// the headers of the golden compressed files (written by an independent implementation), the largest
// coefficient must give the same first bit-plane, and recover must give every pixel back; the fast
// stages must give the plain stages' bits on these pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "volume.h"
#include "process_runner.h"
#include "wavelet_fast.h"
#include "wavelet_reference.h"
#include "raster_volume.h"

using namespace lossy_gray::detail;

namespace {

const std::string Golden = std::string(TEST_DATA_DIR) + "/golden/";

struct Golden_Case {
  std::string keyword;
  int first = 0, last = 0, bytes = 0, smoothing = 0;
  std::string file;
};

std::vector<Golden_Case> Golden_Cases() {
  std::vector<Golden_Case> cases;
  std::ifstream in(Golden + "files.tsv");
  std::string line;
  std::getline(in, line); // column names
  while (std::getline(in, line)) {
    std::istringstream f(line);
    Golden_Case c;
    std::string name, rate;
    f >> name >> c.keyword >> c.first >> c.last >> c.bytes >> c.smoothing >> rate >> c.file;
    if (!c.keyword.empty()) cases.push_back(c);
  }
  return cases;
}

// The header fields as plain bits after the framing byte: each byte filled from bit 0, each field
// most significant bit first.
class Header_Bits {
public:
  explicit Header_Bits(const std::string &bytes) : data(bytes) {}
  unsigned field(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const unsigned char byte = static_cast<unsigned char>(data.at(1 + static_cast<size_t>(bit / 8)));
      v = (v << 1) | ((byte >> (bit % 8)) & 1u);
    }
    return v;
  }

private:
  std::string data;
  int bit = 0;
};

struct Header {
  int width, height, frames, threshold_bits, bytes, smoothing, shift, mean;
};

Header Read_Header(const std::string &file) {
  Header_Bits b(Read_File(file));
  Header h{};
  h.width = static_cast<int>(b.field(6)) * 256;
  h.height = static_cast<int>(b.field(6)) * 256;
  h.width += static_cast<int>(b.field(8));
  h.height += static_cast<int>(b.field(8));
  h.frames = static_cast<int>(b.field(8));
  h.threshold_bits = static_cast<int>(b.field(5));
  h.bytes = static_cast<int>(b.field(1)) + 1;
  h.smoothing = static_cast<int>(b.field(3));
  h.shift = static_cast<int>(b.field(4));
  h.mean = static_cast<int>(b.field(10));
  return h;
}

void PrintTo(const Golden_Case &c, std::ostream *os) { *os << c.keyword; }

class GoldenSequence : public ::testing::TestWithParam<Golden_Case> {};

// Reads the golden sequence of c into img through the program's own reader.
void Load(const Golden_Case &c, Image_BW &img) {
  const std::string keyword = Golden + "frames/" + c.keyword;
  Raster_Volume::Read_dim(img, keyword.c_str(), c.first, c.last);
  Raster_Volume::read_sequence(img, keyword.c_str(), c.bytes);
}

TEST_P(GoldenSequence, TransformAgreesWithTheHeaderAndRecoverGivesThePixelsBack) {
  const Golden_Case c = GetParam();
  Image_BW img;
  Load(c, img);
  const Image_Coord d = img.dimension(), p = img.pyramid_dim();
  std::vector<float> pixels;
  for (int x = 0; x < d.x; ++x)
    for (int y = 0; y < d.y; ++y)
      for (int z = 0; z < d.z; ++z) pixels.push_back(img(x, y, z));

  testing::internal::CaptureStdout();
  img.transform(c.smoothing);
  testing::internal::GetCapturedStdout();

  const Header h = Read_Header(Golden + c.file);
  EXPECT_EQ(h.width, d.x);
  EXPECT_EQ(h.height, d.y);
  EXPECT_EQ(h.smoothing, img.smoothing_factor());
  EXPECT_EQ(h.mean, img.transform_mean());
  EXPECT_EQ(h.shift, img.mean_shift());

  // The first bit-plane: integer part of ln(max) (rounded to double) over ln 2, in extended precision.
  float largest = 0;
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) largest = std::max(largest, std::fabs(img(x, y, z)));
  if (largest >= 1.0f) { // smaller maxima are coded with an encoder's own choice of first plane
    const long double q = static_cast<long double>(static_cast<double>(std::log(static_cast<long double>(largest)))) /
                          std::log(2.0L);
    EXPECT_EQ(h.threshold_bits, static_cast<int>(q)) << "largest magnitude " << largest;
  }

  testing::internal::CaptureStdout();
  img.recover();
  testing::internal::GetCapturedStdout();
  size_t i = 0;
  for (int x = 0; x < d.x; ++x)
    for (int y = 0; y < d.y; ++y)
      for (int z = 0; z < d.z; ++z, ++i)
        ASSERT_EQ(std::floor(img(x, y, z) + 0.499), pixels[i]) << x << " " << y << " " << z;
}

// The plain stages and the fast ones (every available instruction set) turn the golden pixels into
// the same coefficient bits, and those coefficients back into the same pixel bits.
TEST_P(GoldenSequence, FastStagesGiveThePlainBits) {
  const Golden_Case c = GetParam();
  Image_BW img;
  Load(c, img);
  const Image_Coord p = img.pyramid_dim();
  std::vector<float> plain;
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) plain.push_back(img(x, y, z));
  const std::vector<float> pixels = plain;
  const Volume_View vp{plain.data(), p.x, p.y, p.z, p.z};
  std::vector<float> work(std::max(Temporal_Work_Size(vp), Spatial_Reference_Work_Size(vp)));
  Forward_Temporal(vp, 3, work.data());
  Forward_Spatial_Reference(vp, 3, c.smoothing, work.data());
  const std::vector<float> coefficients = plain;
  Inverse_Spatial_Reference(vp, 3, c.smoothing, work.data());
  Inverse_Temporal(vp, 3, work.data());

  for (Kernel_Set set : {Kernel_Set::Scalar, Kernel_Set::Sse2, Kernel_Set::Avx2, Kernel_Set::Avx512}) {
    if (!Kernel_Set_Available(set)) continue;
    const Fast_Options options{1, set};
    std::vector<float> fast = pixels;
    const Volume_View vf{fast.data(), p.x, p.y, p.z, p.z};
    Forward_Temporal_Fast(vf, 3, options);
    Forward_Spatial_Fast(vf, 3, c.smoothing, options);
    EXPECT_EQ(0, std::memcmp(fast.data(), coefficients.data(), fast.size() * sizeof(float))) << static_cast<int>(set);
    Inverse_Spatial_Fast(vf, 3, c.smoothing, options);
    Inverse_Temporal_Fast(vf, 3, options);
    EXPECT_EQ(0, std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float))) << static_cast<int>(set);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenSequence, ::testing::ValuesIn(Golden_Cases()),
                         [](const ::testing::TestParamInfo<Golden_Case> &param_info) { return param_info.param.keyword; });

} // namespace
