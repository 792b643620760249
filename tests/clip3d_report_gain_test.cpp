// clip3d report on a colour clip: the uniform rule's PSNR beside each rate is what encoding by that
// rule and decoding at the rate gives, the gain is the difference, and each group's byte shares and
// PSNRs (JSON) add up; a mono clip has no such columns. The fresh encode beside each rate is what
// encoding at that rate gives, and --log-rates spreads the rates evenly on a log scale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "clip_fixture.h"
#include "text_split.h"

namespace {

// PSNR of the mean over frames of the all-plane MSE (planes weighted by their samples).
double All_Plane_Psnr(const Test_Clip &a, const Test_Clip &b) {
  double mse_sum = 0;
  for (size_t t = 0; t < a.frames.size(); ++t) {
    double squares = 0, samples = 0;
    for (size_t p = 0; p < a.frames[t].size(); ++p)
      for (size_t i = 0; i < a.frames[t][p].size(); ++i) {
        const double d = static_cast<double>(a.frames[t][p][i]) - b.frames[t][p][i];
        squares += d * d;
        samples += 1;
      }
    mse_sum += squares / samples;
  }
  return 10 * std::log10(255.0 * 255.0 / (mse_sum / static_cast<double>(a.frames.size())));
}

// A report's CSV: its rows after the head, and each column's place by its name.
struct Report_Csv {
  std::vector<std::string> lines, head;
  explicit Report_Csv(const std::string &path) : lines(Split(Read_File(path), '\n')), head(Split(lines.at(0), ',')) {}
  size_t column(const char *name) const {
    const auto at = std::find(head.begin(), head.end(), name);
    EXPECT_NE(at, head.end()) << name;
    return static_cast<size_t>(at - head.begin());
  }
};

TEST(Clip3d_Report_Gain, UniformColumnsAndGroupsAddUp) {
  const std::string dir = Make_Temp_Dir("clip3d_report_gain");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(64, 48, 24, 8, "420")));
  const Process_Result r = Run_Clip3d({"report", "in.y4m", "--rates", "0.2,0.6", "--csv", "r.csv", "--json", "r.json",
                                       "--quiet"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Groups at 0.6 bits per luma pixel"), std::string::npos) << r.out;
  const Report_Csv csv(dir + "/r.csv");
  const std::vector<std::string> &lines = csv.lines;
  ASSERT_EQ(lines.size(), 3u);
  const size_t all = csv.column("all_psnr_of_mean_mse"), uniform_column = csv.column("uniform_all_psnr_of_mean_mse"),
               gain = csv.column("shared_gain_db");
  const Test_Clip in = Parse_Test_Y4M(Read_File(dir + "/in.y4m"));
  ASSERT_TRUE(Run_Clip3d({"encode", "in.y4m", "u.clip", "--rate", "0.6", "--allocation", "uniform", "--quiet"}, "", dir).status == 0);
  for (size_t row = 1; row < lines.size(); ++row) {
    const std::vector<std::string> cells = Split(lines[row], ',');
    SCOPED_TRACE(cells[0]);
    ASSERT_EQ(Run_Clip3d({"decode", "u.clip", "u.y4m", "--rate", cells[0], "--force", "--quiet"}, "", dir).status, 0);
    const double uniform = std::stod(cells[uniform_column]);
    EXPECT_NEAR(uniform, All_Plane_Psnr(in, Parse_Test_Y4M(Read_File(dir + "/u.y4m"))), 1e-5);
    EXPECT_NEAR(std::stod(cells[gain]), std::stod(cells[all]) - uniform, 1e-3);
    EXPECT_GE(std::stod(cells[gain]), 0); // sharing by distortion is never worse
  }
  if (access("/usr/bin/python3", X_OK) == 0) {
    const char *check =
        "import json, sys\n"
        "r = json.load(open(sys.argv[1]))\n"
        "assert len(r['groups']) == 2 and [g['frames'] for g in r['groups']] == [16, 8]\n"
        "for g in r['groups']:\n"
        "    assert abs(sum(p['byte_share'] for p in g['planes'].values()) - 1) < 1e-5\n"
        "    assert abs(g['shared_gain_db'] - (g['all_psnr_of_mean_mse'] - g['uniform_all_psnr_of_mean_mse'])) < 1e-5\n"
        "    assert g['shared_gain_db'] >= 0\n"
        "for row in r['rows']:\n"
        "    assert abs(row['shared_gain_db'] - (row['planes']['all']['psnr_of_mean_mse'] - row['uniform_all_psnr_of_mean_mse'])) < 1e-3\n";
    const Process_Result py = Run_Process({"/usr/bin/python3", "-c", check, dir + "/r.json"});
    EXPECT_EQ(py.status, 0) << py.err;
  }
}

TEST(Clip3d_Report_Gain, BothRulesLosslessShowNoGain) {
  const std::string dir = Make_Temp_Dir("clip3d_report_lossless");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(32, 32, 16, 8, "420")));
  const Process_Result r = Run_Clip3d({"report", "in.y4m", "--rates", "100", "--quiet"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("lossless"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out; // both tables write "-" for no gain
  const std::vector<std::string> lines = Split(r.out, '\n');
  const auto group_row = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l.rfind("     1 ", 0) == 0; });
  ASSERT_NE(group_row, lines.end()) << r.out;
  EXPECT_EQ(group_row->substr(group_row->size() - 2), " -") << *group_row;
}

TEST(Clip3d_Report_Gain, AMonoClipHasNothingToShare) {
  const std::string dir = Make_Temp_Dir("clip3d_report_mono");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(32, 32, 16, 8, "mono")));
  const Process_Result r = Run_Clip3d({"report", "in.y4m", "--rates", "0.5", "--csv", "r.csv", "--quiet"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("gain"), std::string::npos) << r.out;
  EXPECT_EQ(Read_File(dir + "/r.csv").find("uniform"), std::string::npos);
  EXPECT_NE(r.out.find("100.0%"), std::string::npos) << r.out; // the one plane holds every byte
}

// --log-rates TOP: 13 rates from TOP/64 to TOP, half an octave apart; beside each, a fresh encode at
// it (version 2) and what the read loses to it; below, the one file's size against version 2's.
TEST(Clip3d_Report_Fresh, EachRateBesideAFreshEncodeAtIt) {
  const std::string dir = Make_Temp_Dir("clip3d_report_fresh");
  // Large enough for its groups to hold several layers (a small group's record has two).
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(96, 64, 20, 8, "420")));
  const Process_Result r = Run_Clip3d({"report", "in.y4m", "--log-rates", "0.8", "--csv", "r.csv", "--json", "r.json",
                                       "--quiet"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Report_Csv csv(dir + "/r.csv");
  const std::vector<std::string> &lines = csv.lines;
  ASSERT_EQ(lines.size(), 14u);
  const size_t bytes = csv.column("bytes"), all = csv.column("all_psnr_of_mean_mse"), fresh_bytes = csv.column("fresh_bytes"),
               fresh = csv.column("fresh_psnr_of_mean_mse"), versus = csv.column("read_minus_fresh_db");
  ASSERT_LT(versus, csv.head.size()) << lines[0];
  const Test_Clip in = Parse_Test_Y4M(Read_File(dir + "/in.y4m"));
  double rate_before = 0;
  uint64_t bytes_before = 0;
  for (size_t row = 1; row < lines.size(); ++row) {
    const std::vector<std::string> cells = Split(lines[row], ',');
    SCOPED_TRACE(lines[row]);
    const double rate = std::stod(cells[0]);
    EXPECT_NEAR(rate, 0.8 * std::pow(2.0, (static_cast<double>(row) - 13) / 2), 1e-6);
    EXPECT_NEAR(std::stod(cells[versus]), std::stod(cells[all]) - std::stod(cells[fresh]), 1e-3);
    rate_before = rate;
    EXPECT_GE(std::stoull(cells[bytes]), bytes_before) << "a read at a higher rate takes more of the one file";
    bytes_before = std::stoull(cells[bytes]);
    if (row != 1 && row != 7 && row != 13) continue; // three fresh encodes made again here: enough
    ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "f.clip", "--rate", cells[0], "--clip-version", "2", "--force", "--quiet"},
                         "", dir).status, 0);
    EXPECT_EQ(std::to_string(Read_File(dir + "/f.clip").size()), cells[fresh_bytes]);
    ASSERT_EQ(Run_Clip3d({"decode", "f.clip", "f.y4m", "--force", "--quiet"}, "", dir).status, 0);
    EXPECT_NEAR(std::stod(cells[fresh]), All_Plane_Psnr(in, Parse_Test_Y4M(Read_File(dir + "/f.y4m"))), 1e-5);
  }
  EXPECT_EQ(rate_before, 0.8);
  EXPECT_GT(bytes_before, 3 * std::stoull(Split(lines[1], ',')[bytes])) << "the lowest rate reads a short prefix";
  // The size line: the one file (version 3, the default) and the fresh encode at the top rate.
  ASSERT_EQ(Run_Clip3d({"encode", "in.y4m", "v3.clip", "--rate", "0.8", "--quiet"}, "", dir).status, 0);
  const std::string sizes = "File at the top rate: version 3 " + std::to_string(Read_File(dir + "/v3.clip").size()) +
                            " bytes, version 2 " + std::to_string(Read_File(dir + "/f.clip").size()) + " bytes (";
  EXPECT_NE(r.out.find(sizes), std::string::npos) << r.out;
  const std::string json = Read_File(dir + "/r.json");
  EXPECT_NE(json.find("\"file\": {\"version\": 3, \"bytes\": " + std::to_string(Read_File(dir + "/v3.clip").size())),
            std::string::npos) << json;

  // Without the fresh encodes: no such columns, no size line.
  const Process_Result quick = Run_Clip3d({"report", "in.y4m", "--rates", "0.8", "--no-fresh", "--csv", "q.csv",
                                           "--force", "--quiet"}, "", dir);
  ASSERT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(quick.out.find("fresh"), std::string::npos) << quick.out;
  EXPECT_EQ(quick.out.find("File at the top rate"), std::string::npos) << quick.out;
  EXPECT_EQ(Read_File(dir + "/q.csv").find("fresh"), std::string::npos);
}

} // namespace
