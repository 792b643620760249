// Embeddedness through the real programs: one file coded at 2 bits per pixel, decoded at every rate of a
// ladder, must give exactly what a file coded directly at that rate gives, with the quality rising along
// the ladder; and a file cut short (a partial download) must still decode at a rate within its bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "compressed_layout.h"
#include "decoder_runs.h"
#include "process_runner.h"
#include "sha256.h"

using namespace lossy_gray::detail;

namespace {

constexpr int Width = 176;
constexpr int Height = 144;

// The sample sequence and its 2-bit-per-pixel file, made once for the whole suite.
struct Sample_File {
  std::string dir;
  Process_Result made;
  Process_Result coded;
};

const Sample_File &Sample() {
  static const Sample_File sample = [] {
    Sample_File s;
    s.dir = Make_Temp_Dir("dec_embedded");
    s.made = Make_Sample(s.dir, "emb", Width, Height, 1);
    s.coded = Encode(s.dir, "emb", "full.cmp", 1, 1, "2", 0);
    return s;
  }();
  return sample;
}

#define ASSERT_SAMPLE_READY()                                   \
  ASSERT_EQ(Sample().made.status, 0) << Sample().made.err;      \
  ASSERT_EQ(Sample().coded.status, 0) << Sample().coded.err

// dec3d -s FILE KEYWORD 1 16 RATE in the sample's directory; the digest of the frames it wrote.
std::string Saved_Digest(const std::string &file, const std::string &keyword, const std::string &rate) {
  const Process_Result r = Run_Process({DEC3D_PATH, "-s", file, keyword, "1", "16", rate}, "", Sample().dir);
  EXPECT_EQ(r.status, 0) << file << " at " << rate << ": " << r.err;
  const std::string frames = Saved_Frames(Sample().dir, keyword, 1, 16);
  EXPECT_FALSE(frames.empty()) << file << " at " << rate;
  return Sha256_Hex(frames);
}

TEST(Dec3dEmbedded, EveryRateOfTheLadderMatchesTheFileCodedAtThatRate) {
  ASSERT_SAMPLE_READY();
  const std::vector<std::string> ladder = {"2", "1", "0.5", "0.25", "0.125", "0.0625", "0.03125", "0.015625", "0.01"};
  double higher_psnr = INFINITY;
  for (const std::string &rate : ladder) {
    const std::string direct = "direct_" + rate + ".cmp";
    const Process_Result coded = Encode(Sample().dir, "emb", direct, 1, 1, rate, 0);
    ASSERT_EQ(coded.status, 0) << rate << ": " << coded.err;
    EXPECT_EQ(Saved_Digest("full.cmp", "fromfull", rate), Saved_Digest(direct, "direct", rate)) << rate;

    const Process_Result compared = Run_Process({DEC3D_PATH, "full.cmp", "emb", "1", "16", rate}, "", Sample().dir);
    ASSERT_EQ(compared.status, 0) << rate << ": " << compared.err;
    const std::vector<double> psnr = Psnr_Values(compared.out);
    ASSERT_EQ(psnr.size(), 16u) << rate;
    EXPECT_LT(Mean(psnr), higher_psnr) << "mean PSNR must fall as the rate halves, at " << rate;
    higher_psnr = Mean(psnr);
  }
}

// The rate, as command-line text, whose byte budget on a Width x Height x 16 file is exactly `budget`.
std::string Rate_For_Budget(long budget) {
  const float rate_mult = Rate_Multiplier({Width, Height, 16});
  float rate = static_cast<float>(static_cast<long double>(budget + 1) * rate_mult);
  while (Byte_Budget(rate, rate_mult) < budget) rate = std::nextafter(rate, INFINITY);
  while (Byte_Budget(rate, rate_mult) > budget) rate = std::nextafter(rate, -INFINITY);
  EXPECT_EQ(Byte_Budget(rate, rate_mult), budget);
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", static_cast<double>(rate));
  return text;
}

// A copy cut after k bytes decodes at the rate whose budget is k - 16, exactly as the whole file does:
// the decoder never looks that far past its budget.
TEST(Dec3dEmbedded, FileCutShortDecodesAtARateWithinItsBytes) {
  ASSERT_SAMPLE_READY();
  const std::string full = Read_File(Sample().dir + "/full.cmp");
  ASSERT_GT(full.size(), 30000u);
  for (size_t k : {size_t{40}, size_t{1000}, size_t{30000}, full.size() - 1}) {
    const std::string cut = "cut_" + std::to_string(k) + ".cmp";
    Write_File(Sample().dir + "/" + cut, full.substr(0, k));
    const std::string rate = Rate_For_Budget(static_cast<long>(k) - 16);
    EXPECT_EQ(Saved_Digest(cut, "fromcut", rate), Saved_Digest("full.cmp", "fromfull", rate)) << "cut at " << k;
  }
}

} // namespace
