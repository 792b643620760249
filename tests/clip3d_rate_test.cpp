// Rate handling across files: cut equals encoding at the lower rate, the thread count does not change
// a byte, parts coded apart (also through GNU parallel) join into the one-shot file, --psnr finds
// per group a rate that reaches the target below the ceiling, and one the ceiling cannot reach fails.
#include <gtest/gtest.h>

#include <cstdio>

#include "clip_fixture.h"

namespace {

// A 4:2:0 clip of 40 frames (two full groups and a short one) in a fresh directory, as in.y4m.
std::string Clip_Dir(const std::string &tag) {
  const std::string dir = Make_Temp_Dir(tag);
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(48, 36, 40, 8, "420")));
  return dir;
}

void Clip3d_Ok(const std::vector<std::string> &args, const std::string &dir) {
  const Process_Result r = Run_Clip3d(args, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
}

} // namespace

TEST(Clip3d_Rates, CutEqualsEncodingAtTheLowerRate) {
  // Version 2 by the uniform rule: a cut is the encode at the lower rate byte for byte. Shared by
  // distortion each plane keeps its share, and version 3 keeps the prefix of each record a read at the
  // rate takes: in both a cut is what decoding the whole file at that rate reads, in fewer bytes.
  const std::string dir = Clip_Dir("clip3d_cut");
  const struct {
    std::string version, allocation;
  } cases[] = {{"2", "uniform"}, {"2", "shared"}, {"3", "shared"}, {"3", "uniform"}};
  for (const auto &c : cases) {
    SCOPED_TRACE("version " + c.version + ", " + c.allocation);
    const std::string tag = "v" + c.version + c.allocation, high = tag + "_high.clip";
    Clip3d_Ok({"encode", "in.y4m", high, "--rate", "2", "--allocation", c.allocation, "--clip-version", c.version}, dir);
    for (const std::string rate : {"1", "0.25", "0.05"}) {
      const std::string name = tag + rate;
      Clip3d_Ok({"cut", high, "cut" + name + ".clip", "--rate", rate}, dir);
      EXPECT_LT(Read_File(dir + "/cut" + name + ".clip").size(), Read_File(dir + "/" + high).size()) << rate;
      if (c.version == "2" && c.allocation == "uniform") {
        Clip3d_Ok({"encode", "in.y4m", "direct" + name + ".clip", "--rate", rate, "--allocation", c.allocation,
                   "--clip-version", "2"}, dir);
        EXPECT_TRUE(Read_File(dir + "/cut" + name + ".clip") == Read_File(dir + "/direct" + name + ".clip")) << rate;
      } else {
        Clip3d_Ok({"decode", high, "whole" + name + ".y4m", "--rate", rate}, dir);
        Clip3d_Ok({"decode", "cut" + name + ".clip", "cut" + name + ".y4m"}, dir);
        EXPECT_TRUE(Read_File(dir + "/cut" + name + ".y4m") == Read_File(dir + "/whole" + name + ".y4m")) << rate;
      }
    }
    const Process_Result up = Run_Clip3d({"cut", high, "up.clip", "--rate", "3"}, "", dir);
    EXPECT_EQ(up.status, 1);
  }
}

TEST(Clip3d_Rates, OutputDoesNotDependOnTheThreadCount) {
  const std::string dir = Clip_Dir("clip3d_threads");
  Clip3d_Ok({"encode", "in.y4m", "one.clip", "--rate", "0.5", "--threads", "1"}, dir);
  Clip3d_Ok({"encode", "in.y4m", "two.clip", "--rate", "0.5", "--threads", "2"}, dir);
  EXPECT_TRUE(Read_File(dir + "/one.clip") == Read_File(dir + "/two.clip"));
  Clip3d_Ok({"decode", "one.clip", "one.y4m", "--threads", "1"}, dir);
  Clip3d_Ok({"decode", "one.clip", "two.y4m", "--threads", "3"}, dir);
  EXPECT_TRUE(Read_File(dir + "/one.y4m") == Read_File(dir + "/two.y4m"));
}

TEST(Clip3d_Rates, PartsJoinIntoTheOneShotFile) {
  const std::string dir = Clip_Dir("clip3d_join");
  Clip3d_Ok({"encode", "in.y4m", "whole.clip", "--rate", "0.5"}, dir);
  Clip3d_Ok({"encode", "in.y4m", "b.clip", "--rate", "0.5", "--groups", "2-"}, dir);
  Clip3d_Ok({"encode", "in.y4m", "a.clip", "--rate", "0.5", "--groups", "1-1"}, dir);
  Clip3d_Ok({"join", "b.clip", "a.clip", "joined.clip"}, dir);
  EXPECT_TRUE(Read_File(dir + "/joined.clip") == Read_File(dir + "/whole.clip"));
  // A part alone is no whole clip, and a missing middle part is named.
  EXPECT_EQ(Run_Clip3d({"decode", "a.clip", "a.y4m"}, "", dir).status, 1);
  Clip3d_Ok({"encode", "in.y4m", "c.clip", "--rate", "0.5", "--groups", "3"}, dir);
  const Process_Result gap = Run_Clip3d({"join", "a.clip", "c.clip", "gap.clip"}, "", dir);
  EXPECT_EQ(gap.status, 1);
  EXPECT_NE(gap.err.find("c.clip: starts at group 3"), std::string::npos) << gap.err;
}

TEST(Clip3d_Rates, GnuParallelCodesPartsThatJoinIntoTheOneShotFile) {
  if (!Have_Program("parallel")) GTEST_SKIP() << "GNU parallel is not installed";
  const std::string dir = Clip_Dir("clip3d_parallel");
  Clip3d_Ok({"encode", "in.y4m", "whole.clip", "--rate", "0.5"}, dir);
  const Process_Result r = Run_Process(
      {"/bin/sh", "-c",
       "parallel --will-cite -j 2 '" CLIP3D_PATH " encode in.y4m part{#}.clip --rate 0.5 --quiet --groups {}' ::: 1-1 2-2 3- && " CLIP3D_PATH
       " join part*.clip joined.clip"},
      "", dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Read_File(dir + "/joined.clip") == Read_File(dir + "/whole.clip"));
}

TEST(Clip3d_Rates, PsnrTargetFindsTheRatePerGroup) {
  const std::string dir = Clip_Dir("clip3d_psnr");
  // This small noisy clip reaches about 37 dB at the ceiling of 4 and 30 dB near 1.5 bits per pixel.
  Clip3d_Ok({"encode", "in.y4m", "target.clip", "--psnr", "30", "--rate", "4"}, dir);
  Clip3d_Ok({"decode", "target.clip", "target.y4m"}, dir);
  const Test_Clip in = Parse_Test_Y4M(Read_File(dir + "/in.y4m"));
  const Test_Clip out = Parse_Test_Y4M(Read_File(dir + "/target.y4m"));
  ASSERT_EQ(out.frames.size(), in.frames.size());
  EXPECT_GE(Test_Psnr(in, out, 0), 30.0); // luma lies above the all-plane mean the target is set for
  const Process_Result info = Run_Clip3d({"info", "target.clip"}, "", dir);
  ASSERT_EQ(info.status, 0);
  // Every group is stored well below the ceiling.
  Clip3d_Ok({"encode", "in.y4m", "ceiling.clip", "--rate", "4"}, dir);
  EXPECT_LT(Read_File(dir + "/target.clip").size() * 2, Read_File(dir + "/ceiling.clip").size()) << info.out;
}

TEST(Clip3d_Rates, AnUnreachablePsnrTargetFailsUnlessBestEffort) {
  const std::string dir = Clip_Dir("clip3d_psnr_unreachable");
  struct Case {
    std::vector<std::string> extra;
    int status;
    const char *says;
    bool kept;
  };
  const Case cases[] = {
      {{}, 1, "target PSNR 60.00 dB not reached", false},
      {{"--psnr-min-frame"}, 1, "its worst frame gets", false},
      {{"--best-effort"}, 0, "note: out.clip: target PSNR 60.00 dB not reached", true},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"encode", "in.y4m", "out.clip", "--psnr", "60", "--rate", "0.3", "--force"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::remove((dir + "/out.clip").c_str());
    const Process_Result r = Run_Clip3d(args, "", dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bits per luma pixel (ceiling 0.3)"), std::string::npos) << r.err;
    std::FILE *kept = std::fopen((dir + "/out.clip").c_str(), "rb");
    EXPECT_EQ(kept != nullptr, c.kept) << r.err;
    if (kept != nullptr) std::fclose(kept);
  }
  // A reachable target says nothing of the kind.
  const Process_Result ok = Run_Clip3d({"encode", "in.y4m", "ok.clip", "--psnr", "30", "--psnr-per-group", "--quiet"}, "", dir);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
}

TEST(Clip3d_Rates, PsnrTargetOptionsGoTogether) {
  const std::string dir = Clip_Dir("clip3d_psnr_usage");
  for (const std::vector<std::string> &extra : std::vector<std::vector<std::string>>{
           {"--rate", "1", "--best-effort"}, {"--rate", "1", "--psnr-per-group"},
           {"--psnr", "30", "--psnr-per-group", "--psnr-min-frame"}}) {
    std::vector<std::string> args = {"encode", "in.y4m", "out.clip"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Process_Result r = Run_Clip3d(args, "", dir);
    EXPECT_EQ(r.status, 2) << r.err;
  }
}
