// clip3d report's outputs: every path is checked before the work (nothing is printed then), a plot
// that cannot be made fails the run unless --plot-optional, lossless points are marked in the table
// and said to be left out of the plot, and the JSON stays JSON (null for an infinite PSNR).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <random>

#include "clip_fixture.h"

namespace {

// 16 frames of noise: rate 1 leaves errors, rate 100 none.
std::string Noise_Y4M() {
  std::mt19937 random(7);
  std::string y4m = "YUV4MPEG2 W16 H16 F25:1 Ip A1:1 Cmono\n";
  for (int t = 0; t < 16; ++t) {
    y4m += "FRAME\n";
    for (int i = 0; i < 16 * 16; ++i) y4m.push_back(static_cast<char>(random() & 0xff));
  }
  return y4m;
}

struct Case {
  const char *what;
  std::vector<std::string> options; // after "report in.y4m"
  bool without_gnuplot;             // run with a PATH that has no gnuplot
  int status;
  std::string err;     // on standard error ("" for none expected)
  std::string out;     // on standard output ("" when nothing may be printed: the run stopped before the work)
  std::vector<std::string> files; // written
};

std::ostream &operator<<(std::ostream &out, const Case &c) { return out << c.what; }

const Case cases[] = {
    {"CSV into a missing folder", {"--rates", "1", "--csv", "nodir/r.csv"}, false, 1, "nodir/r.csv: cannot create", "", {}},
    {"JSON into a missing folder", {"--rates", "1", "--csv", "r.csv", "--json", "nodir/r.json"}, false, 1,
     "nodir/r.json: cannot create", "", {}},
    {"plot into a missing folder", {"--rates", "1", "--plot", "nodir/r.png"}, false, 1, "nodir/r.png: cannot create", "", {}},
    {"plot without gnuplot", {"--rates", "1", "--csv", "r.csv", "--plot", "r.png"}, true, 1,
     "r.png: gnuplot is not installed", "", {}},
    {"optional plot without gnuplot", {"--rates", "1", "--csv", "r.csv", "--plot", "r.png", "--plot-optional"}, true, 0,
     "", "no plot: gnuplot is not installed", {"r.csv"}},
    {"plot of lossless points only", {"--rates", "100", "--plot", "r.png"}, false, 1, "r.png: every point is lossless",
     "lossless\n", {}},
    {"optional plot of lossless points only", {"--rates", "100", "--plot", "r.png", "--plot-optional"}, false, 0, "",
     "no plot: every point is lossless", {}},
    // Version 2, whose reads of this tiny clip the lossless count was made on (a small version 3 group
    // has few layers).
    {"plot with a lossless point", {"--rates", "0.5,1,100", "--plot", "r.png", "--json", "r.json", "--clip-version", "2"},
     false, 0, "",
     "plot: r.png (1 lossless point left out)", {"r.png", "r.json"}},
};

class Clip3d_Report_Outputs : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(Clip3d_Report_Outputs, CheckedBeforeTheWorkAndHonest) {
  const Case &c = GetParam();
  if (!c.without_gnuplot && !Have_Program("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
  const std::string dir = Make_Temp_Dir("clip3d_report_outputs");
  Write_File(dir + "/in.y4m", Noise_Y4M());
  std::vector<std::string> argv;
  if (c.without_gnuplot) argv = {"/usr/bin/env", "PATH=" + dir};
  argv.insert(argv.end(), {CLIP3D_PATH, "report", "in.y4m", "--quiet"});
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  const Process_Result r = Run_Process(argv, "", dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.err.empty()) EXPECT_EQ(r.err, "");
  else EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  if (c.out.empty()) EXPECT_EQ(r.out, "") << "the work was done before the failure";
  else EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  for (const std::string &file : c.files) EXPECT_FALSE(Read_File(dir + "/" + file).empty()) << file;
  if (c.status != 0) {
    EXPECT_TRUE(Read_File(dir + "/r.png").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Clip3d_Report_Outputs, testing::ValuesIn(cases));

TEST(Clip3d_Report_Json, LosslessPlanesAreNullAndFlagged) {
  const std::string dir = Make_Temp_Dir("clip3d_report_json");
  Write_File(dir + "/in.y4m", Noise_Y4M());
  const Process_Result r = Run_Clip3d({"report", "in.y4m", "--rates", "1,100", "--json", "r.json", "--quiet"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  lossless\n"), std::string::npos) << r.out; // the table marks the row
  const std::string json = Read_File(dir + "/r.json");
  EXPECT_EQ(json.find("inf"), std::string::npos) << json;
  EXPECT_NE(json.find("\"psnr_of_mean_mse\": null, \"lossless\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"lossless\": false"), std::string::npos) << json;
  // Debian's own Python, which has its json module, checks that it parses.
  if (access("/usr/bin/python3", X_OK) == 0) {
    const Process_Result check =
        Run_Process({"/usr/bin/python3", "-c", "import json, sys; json.load(open(sys.argv[1]))", dir + "/r.json"});
    EXPECT_EQ(check.status, 0) << check.err;
  }
}
