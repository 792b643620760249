// Clips that are not whole: cut short at any point or with one byte damaged. decode --partial writes
// every frame the bytes allow and says what is missing, plain decode refuses naming --partial, info
// shows them and test checks each group.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "clip_fixture.h"

namespace {

// A 4:2:0 clip of 40 frames (groups of 16, 16 and 8), its clip file in a version that is written as
// the groups are coded (2: the planes' streams one after the other; 3: in layers) and the frames it
// decodes to. Every test runs on both.
struct Whole_Clip {
  std::string clip;
  Test_Clip decoded;
};

const Whole_Clip &Whole(int version) {
  static std::map<int, Whole_Clip> made;
  if (made.count(version) == 0) {
    Whole_Clip w;
    const std::string dir = Make_Temp_Dir("clip3d_partial_fixture");
    Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(33, 17, 40, 8, "420")));
    Process_Result r = Run_Clip3d(
        {"encode", "in.y4m", "c.clip", "--rate", "0.5", "--quiet", "--clip-version", std::to_string(version)}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    w.clip = Read_File(dir + "/c.clip");
    r = Run_Clip3d({"decode", "c.clip", "-", "--quiet"}, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    w.decoded = Parse_Test_Y4M(r.out);
    made[version] = w;
  }
  return made[version];
}

// Where group `g` (from 1) starts: its record (marked by its version's marker); the end index for the
// group after the last.
size_t Record_Offset(const std::string &clip, int g) {
  const char *marker = clip.find("CLGL") != std::string::npos ? "CLGL" : "CLGR";
  size_t at = clip.find(marker);
  for (int i = 1; i < g && at != std::string::npos; ++i) at = clip.find(marker, at + 1);
  return at == std::string::npos ? clip.find("CLIX") : at;
}

class Clip3d_Partial : public testing::TestWithParam<int> {};

std::string Flip_Byte(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
  return bytes;
}

bool Same_Frame(const Test_Clip &a, size_t fa, const Test_Clip &b, size_t fb) { return a.frames[fa] == b.frames[fb]; }

TEST_P(Clip3d_Partial, ClipCutAnywhereGivesEveryFrameItsBytesAllow) {
  const Whole_Clip &w = Whole(GetParam());
  const size_t group_start[] = {Record_Offset(w.clip, 1), Record_Offset(w.clip, 2), Record_Offset(w.clip, 3),
                                Record_Offset(w.clip, 4)};
  // Cuts at the group boundaries, inside each group (version 2 holds a plane's stream after the other:
  // its last tenth holds the chroma that a group needs to decode at all; version 3 interleaves them)
  // and at random points.
  std::vector<size_t> cuts = {group_start[1], group_start[2], group_start[3], w.clip.size() - 1};
  for (int g = 0; g < 3; ++g)
    for (double fraction : {0.5, 0.9, 0.97})
      cuts.push_back(group_start[g] + static_cast<size_t>(fraction * static_cast<double>(group_start[g + 1] - group_start[g])));
  std::mt19937 random(17);
  for (int i = 0; i < 6; ++i) cuts.push_back(group_start[0] + random() % (w.clip.size() - group_start[0]));
  std::sort(cuts.begin(), cuts.end());

  const std::string dir = Make_Temp_Dir("clip3d_partial_cuts");
  size_t frames_before = 0;
  int partial_groups = 0; // cuts that gave a group at a lower rate
  for (size_t cut : cuts) {
    const std::string clip = w.clip.substr(0, cut);
    Write_File(dir + "/cut.clip", clip);
    Process_Result r = Run_Clip3d({"decode", "cut.clip", "-"}, "", dir);
    EXPECT_EQ(r.status, 1) << cut;
    EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--partial"), std::string::npos) << r.err;

    r = Run_Clip3d({"decode", "-", "-", "--partial"}, clip, dir);
    int whole_groups = 0;
    while (whole_groups < 3 && group_start[whole_groups + 1] <= cut) ++whole_groups;
    if (whole_groups == 0 && r.status != 0) { // too little of group 1 to decode anything
      EXPECT_NE(r.err.find("no frame"), std::string::npos) << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << cut << r.err;
    EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err; // says what is missing
    const Test_Clip got = Parse_Test_Y4M(r.out);
    const size_t whole_frames = std::min<size_t>(40, 16 * static_cast<size_t>(whole_groups));
    ASSERT_GE(got.frames.size(), whole_frames) << cut;
    EXPECT_LE(got.frames.size(), 40u);
    EXPECT_GE(got.frames.size(), frames_before) << "more bytes never give fewer frames";
    frames_before = got.frames.size();
    for (size_t t = 0; t < whole_frames; ++t) EXPECT_TRUE(Same_Frame(got, t, w.decoded, t)) << cut << " frame " << t;
    // The group cut short comes at a lower rate, and says so.
    if (got.frames.size() > whole_frames) {
      ++partial_groups;
      EXPECT_NE(r.err.find("group " + std::to_string(whole_groups + 1) + " (frames"), std::string::npos) << r.err;
    }
  }
  EXPECT_GT(partial_groups, 0);
}

TEST_P(Clip3d_Partial, DamagedGroupIsNamedAndTheOthersDecode) {
  const Whole_Clip &w = Whole(GetParam());
  const std::string dir = Make_Temp_Dir("clip3d_partial_damage");
  Write_File(dir + "/bad.clip", Flip_Byte(w.clip, Record_Offset(w.clip, 2) + 90));
  Process_Result r = Run_Clip3d({"decode", "bad.clip", "out.y4m"}, "", dir);
  EXPECT_EQ(r.status, 1);
  // Version 3 names the first damaged layer: here the first, which every read needs.
  EXPECT_NE(r.err.find(GetParam() == 3 ? "group 2 damaged (layer 1 checksum mismatch)" : "group 2 damaged (checksum"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--partial"), std::string::npos) << r.err;

  // Every frame keeps its place: the damaged group's frames are filled, by the frame before them
  // (the default) or flat grey.
  const struct {
    std::vector<std::string> fill;
    std::string says;
  } fills[] = {{{}, "frames 17 to 32 repeat frame 16"},
               {{"--fill", "repeat"}, "frames 17 to 32 repeat frame 16"},
               {{"--fill", "flat"}, "frames 17 to 32 are flat grey"}};
  for (const auto &f : fills) {
    std::vector<std::string> args = {"decode", "bad.clip", "-", "--partial"};
    args.insert(args.end(), f.fill.begin(), f.fill.end());
    r = Run_Clip3d(args, "", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("group 2 (frames 17 to 32) is damaged (checksum mismatch): " + f.says), std::string::npos)
        << r.err;
    const Test_Clip got = Parse_Test_Y4M(r.out);
    ASSERT_EQ(got.frames.size(), 40u);
    for (size_t t = 0; t < 16; ++t) EXPECT_TRUE(Same_Frame(got, t, w.decoded, t)) << t;
    for (size_t t = 32; t < 40; ++t) EXPECT_TRUE(Same_Frame(got, t, w.decoded, t)) << t;
    for (size_t t = 16; t < 32; ++t) {
      if (f.says.find("flat") == std::string::npos) {
        EXPECT_TRUE(Same_Frame(got, t, w.decoded, 15)) << t;
        continue;
      }
      for (const auto &plane : got.frames[t])
        EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](uint16_t v) { return v == 128; })) << t;
    }
  }
  // A first group that cannot be decoded has no frame before it: flat.
  Write_File(dir + "/bad1.clip", Flip_Byte(w.clip, Record_Offset(w.clip, 1) + 90));
  r = Run_Clip3d({"decode", "bad1.clip", "-", "--partial"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("frames 1 to 16 are flat grey"), std::string::npos) << r.err;
  EXPECT_EQ(Parse_Test_Y4M(r.out).frames.size(), 40u);
  EXPECT_EQ(Run_Clip3d({"decode", "bad.clip", "-", "--fill", "flat"}, "", dir).status, 2) << "--fill without --partial";
}

TEST_P(Clip3d_Partial, TestCommandReportsEachGroupAndInfoShowsIncompleteClips) {
  const Whole_Clip &w = Whole(GetParam());
  const std::string dir = Make_Temp_Dir("clip3d_partial_test_command");
  const struct {
    const char *what;
    std::string clip;
    int status;
    std::vector<std::string> says;
  } cases[] = {
      {"whole", w.clip, 0,
       {"group 1 (frames 1 to 16): whole", "group 3 (frames 33 to 40): whole", "OK (3 of 3 groups whole)"}},
      {"damaged", Flip_Byte(w.clip, Record_Offset(w.clip, 4) - 60), 1, // in its streams (version 3: last layer)
       {"group 2 (frames 17 to 32): whole", "group 3 (frames 33 to 40): damaged", "FAILED (2 of 3 groups whole)"}},
      {"cut short", w.clip.substr(0, (Record_Offset(w.clip, 2) + Record_Offset(w.clip, 3)) / 2), 1,
       {"group 1 (frames 1 to 16): whole", "group 2 (frames 17 to 32): cut short", "FAILED"}},
  };
  for (const auto &c : cases) {
    Write_File(dir + "/c.clip", c.clip);
    // From a file and from standard input.
    for (const Process_Result &r : {Run_Clip3d({"test", "c.clip"}, "", dir), Run_Clip3d({"test", "-"}, c.clip, dir)}) {
      EXPECT_EQ(r.status, c.status) << c.what << r.out << r.err;
      for (const std::string &line : c.says) EXPECT_NE(r.out.find(line), std::string::npos) << c.what << "\n" << r.out;
    }
    const Process_Result info = Run_Clip3d({"info", "c.clip"}, "", dir);
    EXPECT_EQ(info.status, 0) << c.what << info.err;
    if (c.status != 0) {
      EXPECT_NE(info.out.find(c.what), std::string::npos) << info.out; // the group's state
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Clip3d_Partial, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int> &v) { return "Version" + std::to_string(v.param); });

} // namespace
