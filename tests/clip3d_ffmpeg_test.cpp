// FFmpeg reads the Y4M streams clip3d decode writes (8 and 16 bits, mono and 4:2:0), and its psnr
// filter, run on the original and the decoded clip, prints the PSNRs of the mean MSE that clip3d
// report gives for the same rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "clip_fixture.h"

namespace {

struct Case {
  int depth;
  const char *colour_space;
  int width, height;
};

std::ostream &operator<<(std::ostream &out, const Case &c) {
  return out << c.depth << "-bit " << c.colour_space << " " << c.width << "x" << c.height;
}

// Odd sides where FFmpeg reads them; 16-bit colour with an even width (see docs/clip3d.md).
const Case cases[] = {{8, "mono", 45, 31}, {8, "420", 45, 31}, {16, "mono", 45, 31}, {16, "420", 44, 30}};

constexpr int frames = 20; // a full group and a short one
const char rate[] = "0.5";

std::vector<std::string> Split(const std::string &line, char separator) {
  std::vector<std::string> items;
  std::istringstream in(line);
  for (std::string item; std::getline(in, item, separator);) items.push_back(item);
  return items;
}

// The PSNR of the mean MSE per plane name ("gray" or "Y", "U", "V", "all") from the report's CSV row.
std::map<std::string, double> Report_Psnrs(const std::string &csv) {
  const std::vector<std::string> lines = Split(csv, '\n');
  std::map<std::string, double> psnrs;
  if (lines.size() < 2) return psnrs;
  const std::vector<std::string> names = Split(lines[0], ','), values = Split(lines[1], ',');
  const std::string suffix = "_psnr_of_mean_mse";
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (names[i].size() > suffix.size() && names[i].compare(names[i].size() - suffix.size(), suffix.size(), suffix) == 0)
      psnrs[names[i].substr(0, names[i].size() - suffix.size())] = std::atof(values[i].c_str());
  return psnrs;
}

// The "PSNR y:.. u:.. v:.. average:.." summary the psnr filter prints, by key.
std::map<std::string, double> Ffmpeg_Psnrs(const std::string &log) {
  std::map<std::string, double> psnrs;
  const size_t at = log.find("PSNR y:");
  if (at == std::string::npos) return psnrs;
  for (const std::string &word : Split(log.substr(at + 5, log.find('\n', at) - at - 5), ' ')) {
    const size_t colon = word.find(':');
    if (colon != std::string::npos) psnrs[word.substr(0, colon)] = std::atof(word.c_str() + colon + 1);
  }
  return psnrs;
}

class Clip3d_Ffmpeg : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(Clip3d_Ffmpeg, ReadsTheDecodedClipAndAgreesOnPsnr) {
  const std::string ffmpeg = Program_Path("ffmpeg");
  if (ffmpeg.empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const Case &c = GetParam();
  const std::string dir = Make_Temp_Dir("clip3d_ffmpeg");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(c.width, c.height, frames, c.depth, c.colour_space)));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"encode", "in.y4m", "c.clip", "--rate", rate, "--quiet"},
        std::vector<std::string>{"decode", "c.clip", "out.y4m", "--quiet"},
        std::vector<std::string>{"report", "in.y4m", "--rates", rate, "--csv", "r.csv", "--quiet"}}) {
    const Process_Result r = Run_Clip3d(args, "", dir);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
  }

  const Process_Result f = Run_Process({ffmpeg, "-nostdin", "-hide_banner", "-i", "out.y4m", "-i", "in.y4m", "-lavfi",
                                        "psnr=stats_file=psnr.log", "-f", "null", "-"},
                                       "", dir);
  ASSERT_EQ(f.status, 0) << f.err;
  // One line per frame FFmpeg read and compared.
  EXPECT_EQ(Split(Read_File(dir + "/psnr.log"), '\n').size(), static_cast<size_t>(frames));

  const std::map<std::string, double> ours = Report_Psnrs(Read_File(dir + "/r.csv"));
  const std::map<std::string, double> theirs = Ffmpeg_Psnrs(f.err);
  // Report column and FFmpeg key: a mono report's one column is also FFmpeg's average.
  const std::vector<std::pair<std::string, std::string>> pairs =
      std::string(c.colour_space) == "mono"
          ? std::vector<std::pair<std::string, std::string>>{{"gray", "y"}, {"gray", "average"}}
          : std::vector<std::pair<std::string, std::string>>{{"Y", "y"}, {"U", "u"}, {"V", "v"}, {"all", "average"}};
  for (const auto &pair : pairs) {
    ASSERT_TRUE(ours.count(pair.first) && theirs.count(pair.second)) << Read_File(dir + "/r.csv") << f.err;
    EXPECT_NEAR(ours.at(pair.first), theirs.at(pair.second), 0.01) << pair.first << " against " << pair.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Clip3d_Ffmpeg, testing::ValuesIn(cases));
