// Frames written by other tools code to exactly the bytes of the same frames written plainly: FFmpeg's
// raster encoder with and without run-length coding, and netpbm's pnmtorast in both forms, at an odd
// and an even width. Runs where the tools are installed (tools/setup.sh installs them).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process_runner.h"
#include "raster_fixture.h"

namespace {

bool Have(const std::string &tool) {
  return Run_Process({"/bin/sh", "-c", "command -v " + tool + " >/dev/null"}).status == 0;
}

std::string Pgm(int width, int height, const std::vector<unsigned> &values) {
  std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (unsigned v : values) out += static_cast<char>(v);
  return out;
}

struct Tool {
  const char *name;
  const char *program;
  const char *command; // shell command turning in001.pgm .. in016.pgm into tool001 .. tool016
};

#define EACH_PGM(convert) "for f in in*.pgm; do n=${f#in}; " convert " $f > tool${n%.pgm}; done"
const Tool Tools[] = {
    {"ffmpeg_rle", "ffmpeg", "ffmpeg -v error -y -i in%03d.pgm -c:v sunrast -pix_fmt gray -f image2 tool%03d"},
    {"ffmpeg_plain", "ffmpeg", "ffmpeg -v error -y -i in%03d.pgm -c:v sunrast -rle 0 -pix_fmt gray -f image2 tool%03d"},
    {"pnmtorast_rle", "pnmtorast", EACH_PGM("pnmtorast -rle")},
    {"pnmtorast_plain", "pnmtorast", EACH_PGM("pnmtorast -standard")},
};
#undef EACH_PGM

struct Case {
  Tool tool;
  int width;
};

class ToolFrames : public ::testing::TestWithParam<Case> {};

TEST_P(ToolFrames, CodeToThePlainFramesBytes) {
  const Case c = GetParam();
  if (!Have(c.tool.program)) GTEST_SKIP() << c.tool.program << " is not installed";
  const int height = 120;
  const std::string dir = Make_Temp_Dir("interop");
  for (int f = 1; f <= 16; ++f) {
    const std::vector<unsigned> v = Test_Pattern(c.width, height, f, 255);
    Write_Raster_Frame(dir + "/" + Frame_Name("plain", f), c.width, height, 1, v, false);
    Write_File(dir + "/" + Frame_Name("in", f) + ".pgm", Pgm(c.width, height, v));
  }
  const Process_Result made = Run_Process({"/bin/sh", "-c", c.tool.command}, "", dir);
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char *keyword : {"plain", "tool"}) {
    const Process_Result r =
        Run_Process({ENC3D_PATH, keyword, std::string(keyword) + ".cmp", "1", "16", "1", "0.3"}, "", dir);
    ASSERT_EQ(r.status, 0) << keyword << r.err;
  }
  EXPECT_TRUE(Read_File(dir + "/tool.cmp") == Read_File(dir + "/plain.cmp"));
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Tool &t : Tools)
    for (int width : {129, 128}) cases.push_back({t, width});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolFrames, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &i) {
                           return std::string(i.param.tool.name) + "_" + std::to_string(i.param.width);
                         });

} // namespace
