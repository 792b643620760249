// The built-in sample through both programs: coded at several rates with 1- and 2-byte pixels and with
// no and full smoothing, every file decodes at its rate without error, reports its header and rate, and
// its mean PSNR rises with the rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "decoder_runs.h"
#include "process_runner.h"

namespace {

// Each parameter pair gives the bytes per pixel and the smoothing factor. One sample is made per
// pair, then every pass of the rate loop encodes it, decodes the result against that same sample
// and checks the printed text. The last mean PSNR carries over between passes, so the rates must
// stay in ascending order.
class Dec3dRoundTrip : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Dec3dRoundTrip, QualityRisesWithTheRate) {
  const int bytes = std::get<0>(GetParam());
  const int smoothing = std::get<1>(GetParam());
  const std::string dir = Make_Temp_Dir("dec_roundtrip");
  const Process_Result made = Make_Sample(dir, "rt", 176, 144, bytes);
  ASSERT_EQ(made.status, 0) << made.err;

  char header[120];
  std::snprintf(header, sizeof header, "\n  Video Dimension = 176 x 144 x 16 , %d byte(s)/pixel\n", bytes);
  const std::string smoothing_line = "  Coded with smoothing factor " + std::to_string(smoothing) + "\n";
  double lower_psnr = -INFINITY;
  for (const std::string rate : {"0.05", "0.1", "0.5", "2"}) {
    // Every rate reuses the name rt.cmp, so the status check below also keeps a failed encode from
    // leaving an earlier rate's file to be decoded.
    const Process_Result coded = Encode(dir, "rt", "rt.cmp", 1, bytes, rate, smoothing);
    ASSERT_EQ(coded.status, 0) << rate << ": " << coded.err;
    const Process_Result r = Run_Process({DEC3D_PATH, "rt.cmp", "rt", "1", "16", rate}, "", dir);
    ASSERT_EQ(r.status, 0) << rate << ": " << r.err;
    EXPECT_EQ(r.err, "");
    // One search spans adjacent lines, so with factor 0 a smoothing line printed between them
    // would fail the match.
    EXPECT_NE(r.out.find(header + (smoothing != 0 ? smoothing_line : "") + "\n  Starting Video recovery"),
              std::string::npos)
        << r.out;
    char rate_line[60];
    // The width of 6 pads with a space: "0.05" becomes "Rate = 0.050".
    std::snprintf(rate_line, sizeof rate_line, "\n  Rate =%6.3f bits/pixel\n", std::stod(rate));
    EXPECT_NE(r.out.find(rate_line), std::string::npos) << rate_line << " in " << r.out;
    const std::vector<double> psnr = Psnr_Values(r.out);
    ASSERT_EQ(psnr.size(), 16u) << rate;
    EXPECT_GT(Mean(psnr), lower_psnr) << "mean PSNR must rise with the rate, at " << rate;
    lower_psnr = Mean(psnr);
  }
}

// Test names allow only letters, digits and underscores and must be unique; (2, 7) gives
// bytes2_smoothing7.
std::string Case_Name(const testing::TestParamInfo<std::tuple<int, int>> &p) {
  return "bytes" + std::to_string(std::get<0>(p.param)) + "_smoothing" + std::to_string(std::get<1>(p.param));
}

INSTANTIATE_TEST_SUITE_P(Sample, Dec3dRoundTrip, testing::Combine(testing::Values(1, 2), testing::Values(0, 7)),
                         Case_Name);

} // namespace
