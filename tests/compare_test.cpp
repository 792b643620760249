// dec3d's comparison against reference frame files: the per-frame MSE and PSNR lines, the rounding and
// limiting of reconstructed values, file numbers in the lines, the padding left out, and the failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "exact_text.h"
#include "volume.h"
#include "sequence_output.h"
#include "written_pixels.h"
#include "process_runner.h"
#include "raster_fixture.h"
#include "raster_volume.h"

using namespace lossy_gray::detail;

namespace {

constexpr int First = 5, Last = 20, Frames = Last - First + 1;
constexpr float Peak_8 = 255.0f;

std::vector<unsigned> Frame_Values(int width, int height, const std::function<unsigned(int x, int y)> &value) {
  std::vector<unsigned> v(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) v[static_cast<size_t>(y * width + x)] = value(x, y);
  return v;
}

// One case per frame: every position of the frame holds `value`, the reference frame holds `original`.
struct Rounding_Case {
  float value;
  unsigned original;
  bool differs; // true: the written pixel is one off the original (MSE 1)
};

// A reference sequence (frames 5 to 20) on disk and the same sequence read into a pixel volume, which
// the tests then alter to stand for a reconstruction.
class CompareTest : public ::testing::Test {
protected:
  void Make(int width, int height, int bytes, const std::function<unsigned(int x, int y, int z)> &value,
            bool colormap = true) {
    keyword = Make_Temp_Dir("compare") + "/ref";
    std::vector<std::vector<unsigned>> frames;
    for (int z = 0; z < Frames; ++z)
      frames.push_back(Frame_Values(width, height, [&](int x, int y) { return value(x, y, z); }));
    Write_Raster_Sequence(keyword, First, width, height, bytes, frames, colormap);
    Raster_Volume::Read_dim(img, keyword.c_str(), First, Last);
    Raster_Volume::read_sequence(img, keyword.c_str(), bytes);
  }

  // Sets every position of frame z, padding included.
  void Fill_Frame(int z, float v) {
    const Image_Coord p = img.pyramid_dim();
    for (int x = 0; x < p.x; ++x)
      for (int y = 0; y < p.y; ++y) img(x, y, z) = v;
  }

  std::string Compare(float peak) {
    testing::internal::CaptureStdout();
    Compare_Sequence(Written_Pixels(img), First, keyword.c_str(), peak);
    return testing::internal::GetCapturedStdout();
  }

  // Frame z of the volume holds cases[z].value everywhere; the reference frame, cases[z].original.
  void Check_Rounding(int bytes, const std::vector<Rounding_Case> &cases, const std::string &one_off_psnr,
                      float peak) {
    std::vector<unsigned> originals;
    for (const Rounding_Case &c : cases) originals.push_back(c.original);
    originals.resize(Frames, 0);
    Make(64, 64, bytes, [&](int, int, int z) { return originals[static_cast<size_t>(z)]; }, bytes == 1);
    for (int z = 0; z < Frames; ++z)
      Fill_Frame(z, z < static_cast<int>(cases.size()) ? cases[static_cast<size_t>(z)].value : 0.0f);
    const std::string out = Compare(peak);
    for (size_t z = 0; z < cases.size(); ++z) {
      const std::string f = std::to_string(First + static_cast<int>(z));
      const std::string line = cases[z].differs ? "\n  Frmae " + f + ": MSE =  1.00 PSNR = " + one_off_psnr + " dB\n"
                                                : "\n No diffrence encountered in Frame " + f + "\n";
      EXPECT_NE(out.find(Announce(First + static_cast<int>(z)) + line), std::string::npos)
          << "value " << cases[z].value << " against " << cases[z].original << " (" << bytes << " bytes)";
    }
  }

  std::string Frame_File(int f) const { return Frame_Name(keyword, f); }
  std::string Announce(int f) const { return "\n  File to be compared: " + Frame_File(f) + "\n"; }

  std::string keyword;
  Image_BW img;
};

TEST_F(CompareTest, ExactFramesReportNoDifferenceWithFileNumbers) {
  Make(64, 64, 1, [](int x, int y, int z) { return static_cast<unsigned>((x * 3 + y * 5 + z * 7) % 256); });
  std::string expected;
  for (int f = First; f <= Last; ++f)
    expected += Announce(f) + "\n No diffrence encountered in Frame " + std::to_string(f) + "\n";
  EXPECT_EQ(Compare(Peak_8), expected);
}

TEST_F(CompareTest, MseAndPsnrLines) {
  Make(64, 64, 1, [](int x, int y, int z) { return static_cast<unsigned>(20 + (x + 2 * y + z) % 180); });
  // Frame 5: every pixel 1 off; 6: every pixel 10 off; 7: a quarter of the pixels 1 off.
  const Image_Coord d = img.dimension();
  for (int x = 0; x < d.x; ++x)
    for (int y = 0; y < d.y; ++y) {
      img(x, y, 0) += 1.0f;
      img(x, y, 1) -= 10.0f;
      if (x % 2 == 0 && y % 2 == 0) img(x, y, 2) += 1.0f;
    }
  std::string expected = Announce(5) + "\n  Frmae 5: MSE =  1.00 PSNR = 48.13 dB\n" + Announce(6) +
                         "\n  Frmae 6: MSE = 100.00 PSNR = 28.13 dB\n" + Announce(7) +
                         "\n  Frmae 7: MSE =  0.25 PSNR = 54.15 dB\n";
  for (int f = 8; f <= Last; ++f)
    expected += Announce(f) + "\n No diffrence encountered in Frame " + std::to_string(f) + "\n";
  EXPECT_EQ(Compare(Peak_8), expected);
}

const std::vector<Rounding_Case> One_Byte_Cases = {
    {-0.7f, 0, false},     {-0.7f, 1, true},      // negatives count as 0
    {255.6f, 255, false},  {300.2f, 255, false},  // limited to 255
    {254.5f, 254, false},  {254.5f, 255, true},   // rounded with 0.499: halfway goes down
    {254.501f, 255, false}, {254.501f, 254, true}, // just above halfway goes up
    {17.0f, 17, false},    {16.4989f, 17, true},
};

TEST_F(CompareTest, OneByteValuesRoundAndLimitAsWritten) { Check_Rounding(1, One_Byte_Cases, "48.13", Peak_8); }

const std::vector<Rounding_Case> Two_Byte_Cases = {
    {70000.0f, 65535, false}, {70000.0f, 65534, true}, // counted as 65535, as it is written
    {300.7f, 301, false},     {-3.2f, 0, false},
    {4094.5f, 4094, false},   {4094.5f, 4095, true},
};

// Without a colormap, peak 4095.
TEST_F(CompareTest, TwoByteValuesRoundAndLimitAsWritten) {
  Check_Rounding(2, Two_Byte_Cases, "72.25", 4095.0f);
}

TEST_F(CompareTest, FullScaleTwoByteDifferencesAreSquaredWithoutOverflow) {
  Make(64, 64, 2, [](int, int, int z) { return z == 0 ? 65535u : 0u; }, false);
  Fill_Frame(0, 0.0f);
  const std::string out = Compare(65535.0f);
  // 4096 squares of 65535 summed in a float, then divided by 4096.
  const std::string first_frame = Announce(5) + "\n  Frmae 5: MSE = 4294950912.00 PSNR = -0.00 dB\n";
  EXPECT_EQ(out.substr(0, first_frame.size()), first_frame);
}

TEST_F(CompareTest, PaddingTakesNoPart) {
  Make(70, 65, 1, [](int x, int y, int z) { return static_cast<unsigned>((x + y + z) % 256); });
  const Image_Coord d = img.dimension(), p = img.pyramid_dim();
  ASSERT_GT(p.x, d.x);
  ASSERT_GT(p.y, d.y);
  for (int z = 0; z < Frames; ++z)
    for (int x = 0; x < p.x; ++x)
      for (int y = 0; y < p.y; ++y)
        if (x >= d.x || y >= d.y) img(x, y, z) = 1000.0f;
  const std::string out = Compare(Peak_8);
  EXPECT_EQ(out.find("Frmae"), std::string::npos) << out;
}

// ---- Failures. Standard output is joined to standard error so that the lines already printed can be
// checked in order with the error report.

void With_Joined_Output(const std::function<void()> &f) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  f();
}

class CompareFailure : public CompareTest {
protected:
  void SetUp() override { Make(64, 64, 1, [](int x, int y, int) { return static_cast<unsigned>((x * y) % 256); }); }
  // What compare prints for frames 5 and 6 (exact) and the announcement of frame 7.
  std::string Before_Frame_7() const {
    return Announce(5) + "\n No diffrence encountered in Frame 5\n" + Announce(6) +
           "\n No diffrence encountered in Frame 6\n" + Announce(7);
  }
  void Run() { Compare_Sequence(Written_Pixels(img), First, keyword.c_str(), Peak_8); }
};

TEST_F(CompareFailure, MissingReferenceFrame) {
  ASSERT_EQ(std::remove(Frame_File(7).c_str()), 0);
  EXPECT_PROGRAM_EXIT(With_Joined_Output([this] { Run(); }), ::testing::ExitedWithCode(1),
              Exactly(Before_Frame_7() + Error_Report("< Image_BW > cannot read from file")));
}

TEST_F(CompareFailure, ShortReferenceFrame) {
  const std::string bytes = Read_File(Frame_File(7));
  Write_File(Frame_File(7), bytes.substr(0, bytes.size() - 1));
  EXPECT_PROGRAM_EXIT(With_Joined_Output([this] { Run(); }), ::testing::ExitedWithCode(1),
              Exactly(Before_Frame_7() + Error_Report("< Image_BW > cannot read from file")));
}

TEST_F(CompareFailure, LongReferenceFrame) {
  Write_File(Frame_File(7), Read_File(Frame_File(7)) + std::string(1, '\0'));
  EXPECT_PROGRAM_EXIT(With_Joined_Output([this] { Run(); }), ::testing::ExitedWithCode(1),
              Exactly(Before_Frame_7() + Error_Report("< Image_BW > larger than specified dimension")));
}

TEST_F(CompareFailure, ReferenceShorterThanItsHeader) {
  Write_File(Frame_File(7), Read_File(Frame_File(7)).substr(0, 20));
  EXPECT_PROGRAM_EXIT(With_Joined_Output([this] { Run(); }), ::testing::ExitedWithCode(255),
              Exactly(Before_Frame_7() + "Error: In Reading Header"));
}

TEST_F(CompareFailure, KeywordTooLongForAFileNameIsRefused) {
  const std::string long_keyword(PATH_MAX, 'k');
  EXPECT_PROGRAM_EXIT(With_Joined_Output([&] { Compare_Sequence(Written_Pixels(img), First, long_keyword.c_str(), Peak_8); }), ::testing::ExitedWithCode(1),
              "^\n\n\a -> Error: [^\n]*\n Execution terminated!\n$");
}

} // namespace
