// The clip file, every version: fields survive a round trip, and every kind of damage (truncation, a
// flipped byte, a bad version or range) is refused with the damaged group named, never a crash.
#include <gtest/gtest.h>

#include "clip_failure.h"
#include "clip_file.h"
#include "clip_reader.h"

using namespace lossy_gray::detail;

using namespace lg_clip;

namespace {

// Builds three groups, which with 16 frames to a group hold the 40 frames as 16, 16 and 8. Fields
// get distinct values, so one lost or swapped in the file shows up in the comparisons.
Clip_File Sample_Clip(int version) {
  Clip_File clip;
  clip.version = version;
  clip.format.width = 33;
  clip.format.height = 17;
  clip.format.depth = 10;
  clip.format.chroma = Chroma::c420;
  clip.format.rate_num = 30000;
  clip.format.rate_den = 1001;
  clip.smoothing = 3;
  clip.total_frames = 40;
  clip.rate = 0.75f;
  // Versions from 2 on carry metadata. The 300-character value is longer than a one-byte length
  // could count.
  if (version >= 2) clip.metadata = {{"chroma_siting", "jpeg"}, {"note", std::string(300, 'n')}};
  for (int g = 0; g < 3; ++g) {
    Clip_Group group;
    group.rate = 0.5f + g;
    for (int p = 0; p < 3; ++p) {
      // Sizes and letters differ by group and plane: group 0 holds 5 a's, 6 b's and 7 c's, group 1
      // starts with 6 d's. A stream put in the wrong place is therefore noticed.
      group.planes.push_back(std::string(static_cast<size_t>(5 + g + p), static_cast<char>('a' + 3 * g + p)));
      // 0.25, 0.5 and 0.75 are exact in binary, so the tests may compare them with plain equality.
      group.plane_rates.push_back(0.25f * static_cast<float>(p + 1));
    }
    // Version 3: two layers, the first 2 bytes of every plane, then the rest.
    if (version == 3) group.layers = {{2, 2, 2}, {static_cast<uint64_t>(3 + g), static_cast<uint64_t>(4 + g), static_cast<uint64_t>(5 + g)}};
    clip.groups.push_back(group);
  }
  return clip;
}

// An empty result means the bytes were accepted. Exceptions other than Clip_Failure pass through
// and fail the test.
std::string Error_Of(const std::string &bytes) {
  try {
    Parse_Clip(bytes);
  } catch (const Clip_Failure &e) {
    return e.what();
  }
  return "";
}

// Where each group's bytes (version 2: its record; version 1: its streams) begin, and the file's end
// of group data.
std::vector<size_t> Group_Starts(const Clip_File &clip, const std::string &bytes) {
  // The result has one entry more than there are groups: group g lies from starts[g] up to, but
  // not including, starts[g + 1].
  std::vector<size_t> starts;
  if (clip.version == 1) {
    // Version 1 has no marker before a group. Its streams end the file back to back, so the first
    // start is found by counting back from the end.
    size_t at = bytes.size() - static_cast<size_t>(clip.coded_bytes());
    for (const Clip_Group &g : clip.groups) {
      starts.push_back(at);
      for (const std::string &p : g.planes) at += p.size();
    }
    starts.push_back(at);
  } else {
    const char *marker = clip.version == 3 ? "CLGL" : "CLGR";
    // Searching for the marker text works because the sample streams are runs of one lowercase
    // letter and cannot contain it.
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) starts.push_back(at);
    starts.push_back(bytes.find("CLIX"));
  }
  return starts;
}

// The parameter is the file version, so each test below runs once per version.
class Clip_Container : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(Clip_Container, FieldsSurviveARoundTrip) {
  const Clip_File clip = Sample_Clip(GetParam());
  const Clip_File back = Parse_Clip(Clip_Bytes(clip));
  EXPECT_EQ(back.version, GetParam());
  EXPECT_TRUE(back.format.same_frames(clip.format));
  EXPECT_EQ(back.format.rate_num, 30000u);
  EXPECT_EQ(back.format.rate_den, 1001u);
  EXPECT_EQ(back.smoothing, 3);
  EXPECT_EQ(back.total_frames, 40u);
  EXPECT_EQ(back.rate, 0.75f);
  EXPECT_TRUE(back.complete());
  ASSERT_EQ(back.groups.size(), 3u);
  for (size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(back.groups[g].rate, clip.groups[g].rate);
    EXPECT_EQ(back.groups[g].planes, clip.groups[g].planes);
    // Rates per plane are expected back from version 2 on.
    if (GetParam() >= 2) {
      EXPECT_EQ(back.groups[g].plane_rates, clip.groups[g].plane_rates);
    }
    EXPECT_EQ(back.groups[g].layers, clip.groups[g].layers);
  }
  EXPECT_EQ(back.metadata, clip.metadata);
  EXPECT_EQ(back.frames_in_group(0), 16);
  EXPECT_EQ(back.frames_in_group(2), 8);
  // Writing the parsed clip again must give the same bytes, which also covers stored fields not
  // compared above.
  EXPECT_EQ(Clip_Bytes(back), Clip_Bytes(clip));
}

// Two groups starting at group index 1 cover frames 16 to 47, which just fits a total of 48.
TEST_P(Clip_Container, PartsKnowWhereTheyLieInTheClip) {
  Clip_File part = Sample_Clip(GetParam());
  part.groups.resize(2);
  part.first_group = 1;
  part.total_frames = 48;
  part.open_end = true;
  const Clip_File back = Parse_Clip(Clip_Bytes(part));
  EXPECT_FALSE(back.complete());
  EXPECT_TRUE(back.open_end);
  EXPECT_EQ(back.first_group, 1u);
  EXPECT_EQ(back.total_frames, 48u);
  part.open_end = false;
  // Three groups from index 1 would reach frame 64, beyond the 48 stated.
  part.groups = Sample_Clip(GetParam()).groups; // groups 2 to 4 of a 48-frame clip: past its end
  EXPECT_NE(Error_Of(Clip_Bytes(part)), "");
  if (GetParam() == 1) {
    EXPECT_NE(Error_Of(Clip_Bytes(part)).find("group range"), std::string::npos);
  }
}

TEST_P(Clip_Container, EveryTruncationIsRefused) {
  const Clip_File clip = Sample_Clip(GetParam());
  const std::string bytes = Clip_Bytes(clip);
  const std::vector<size_t> starts = Group_Starts(clip, bytes);
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::string message = Error_Of(bytes.substr(0, n));
    ASSERT_NE(message, "") << "cut at " << n;
    // The bounds are strict because a cut at starts[2] leaves nothing of group 3, and one at
    // starts[3] leaves it whole.
    if (n > starts[2] && n < starts[3]) {
      EXPECT_NE(message.find("cut short in group 3"), std::string::npos) << message;
    }
  }
  EXPECT_NE(Error_Of(bytes + "x").find("bytes after its"), std::string::npos);
}

TEST_P(Clip_Container, EveryFlippedByteIsRefusedAndDamagedGroupsAreNamed) {
  const Clip_File clip = Sample_Clip(GetParam());
  const std::string bytes = Clip_Bytes(clip);
  const std::vector<size_t> starts = Group_Starts(clip, bytes);
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    // XOR with a nonzero mask changes the byte whatever its value.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
    const std::string message = Error_Of(damaged);
    ASSERT_NE(message, "") << "flip at " << i;
    // Bytes outside the groups need some error; bytes inside one must give its number, counted
    // from 1 in messages.
    for (size_t g = 0; g < 3; ++g)
      if (i >= starts[g] && i < starts[g + 1]) {
        EXPECT_NE(message.find("group " + std::to_string(g + 1) + " damaged"), std::string::npos) << message;
      }
  }
}

TEST_P(Clip_Container, RefusesOtherFilesAndVersions) {
  std::string bytes = Clip_Bytes(Sample_Clip(GetParam()));
  EXPECT_NE(Error_Of("YUV4MPEG2 W1 H1").find("not a clip file"), std::string::npos);
  // Byte 6 holds the version. The complaint must be about the version, even though the changed
  // byte would also upset a checksum.
  bytes[6] = 4;
  EXPECT_NE(Error_Of(bytes).find("version 4 is not supported"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Versions, Clip_Container, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &version) { return "v" + std::to_string(version.param); });
