// The clip file: fields survive a round trip, and every kind of damage (truncation, a flipped byte,
// a bad version or range) is refused with the damaged group named, never a crash.
#include <gtest/gtest.h>

#include "clip_container.h"
#include "clip_error_text.h"

using namespace clip3d;

namespace {

// Three groups match 40 frames at 16 a group (16 + 16 + 8). Each plane gets its own letter, and
// sizes differ within a group, so a swapped or shifted plane shows up in a comparison.
Clip_File Sample_Clip() {
  Clip_File clip;
  clip.format.width = 33;
  clip.format.height = 17;
  clip.format.depth = 10;
  clip.format.chroma = Chroma::c420;
  clip.format.rate_num = 30000;
  clip.format.rate_den = 1001;
  clip.smoothing = 3;
  clip.total_frames = 40;
  clip.rate = 0.75f;
  for (int g = 0; g < 3; ++g) {
    Clip_Group group;
    group.rate = 0.5f + g;
    for (int p = 0; p < 3; ++p) group.planes.push_back(std::string(static_cast<size_t>(5 + g + p), static_cast<char>('a' + 3 * g + p)));
    clip.groups.push_back(group);
  }
  return clip;
}

// The tests take an empty result to mean that the bytes parsed without an error.
std::string Error_Of(const std::string &bytes) {
  return Clip_Error_Text([&] { Parse_Clip(bytes, "c.clip"); });
}

} // namespace

TEST(Clip_Container, FieldsSurviveARoundTrip) {
  const Clip_File clip = Sample_Clip();
  const Clip_File back = Parse_Clip(Clip_Bytes(clip), "c.clip");
  EXPECT_TRUE(back.format.same_frames(clip.format));
  EXPECT_EQ(back.format.rate_num, 30000u);
  EXPECT_EQ(back.format.rate_den, 1001u);
  EXPECT_EQ(back.smoothing, 3);
  EXPECT_EQ(back.total_frames, 40u);
  // Exact comparison works because 0.75 and the group rates 0.5, 1.5 and 2.5 have exact binary
  // forms.
  EXPECT_EQ(back.rate, 0.75f);
  EXPECT_TRUE(back.complete());
  ASSERT_EQ(back.groups.size(), 3u);
  for (size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(back.groups[g].rate, clip.groups[g].rate);
    EXPECT_EQ(back.groups[g].planes, clip.groups[g].planes);
  }
  EXPECT_EQ(back.frames_in_group(0), 16);
  EXPECT_EQ(back.frames_in_group(2), 8);
  // Writing the parsed clip again also covers stored fields that have no check of their own above.
  EXPECT_EQ(Clip_Bytes(back), Clip_Bytes(clip));
}

TEST(Clip_Container, PartsKnowWhereTheyLieInTheClip) {
  Clip_File part = Sample_Clip();
  part.groups.resize(2);
  // Counted from 0, so the two groups kept here are the second and third of the three that 48
  // frames make.
  part.first_group = 1;
  part.total_frames = 48;
  part.open_end = true;
  const Clip_File back = Parse_Clip(Clip_Bytes(part), "p.clip");
  EXPECT_FALSE(back.complete());
  EXPECT_TRUE(back.open_end);
  EXPECT_EQ(back.first_group, 1u);
  part.open_end = false;
  part.groups = Sample_Clip().groups; // groups 2 to 4 of a 48-frame clip: past its end
  EXPECT_NE(Error_Of(Clip_Bytes(part)).find("group range"), std::string::npos) << Error_Of(Clip_Bytes(part));
}

TEST(Clip_Container, EveryTruncationIsRefused) {
  const std::string bytes = Clip_Bytes(Sample_Clip());
  // Starts with an empty file and stops one byte short of the whole, which would parse.
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::string message = Error_Of(bytes.substr(0, n));
    ASSERT_NE(message, "") << "cut at " << n;
    EXPECT_EQ(message.rfind("c.clip: ", 0), 0u) << message;
  }
  EXPECT_NE(Error_Of(bytes.substr(0, bytes.size() - 1)).find("cut short in group 3"), std::string::npos);
  EXPECT_NE(Error_Of(bytes + "x").find("bytes after its last group"), std::string::npos);
}

TEST(Clip_Container, EveryFlippedByteIsRefusedAndDamagedGroupsAreNamed) {
  const Clip_File clip = Sample_Clip();
  const std::string bytes = Clip_Bytes(clip);
  // The coded planes are the last bytes of the file, so their start is found from the end,
  // whatever the header's length.
  const size_t data_start = bytes.size() - static_cast<size_t>(clip.coded_bytes());
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string damaged = bytes;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
    const std::string message = Error_Of(damaged);
    ASSERT_NE(message, "") << "flip at " << i;
    if (i >= data_start) {
      // Group 1 holds 5 + 6 + 7 = 18 bytes and group 2 holds 6 + 7 + 8 = 21, so offset 17 is in
      // group 1, 18 in group 2 and 39 in group 3. These numbers must follow the plane sizes in
      // Sample_Clip.
      const size_t group = i < data_start + 18 ? 1 : i < data_start + 18 + 21 ? 2 : 3;
      EXPECT_NE(message.find("group " + std::to_string(group) + " damaged"), std::string::npos) << message;
    }
  }
}

TEST(Clip_Container, RefusesOtherFilesAndVersions) {
  std::string bytes = Clip_Bytes(Sample_Clip());
  EXPECT_NE(Error_Of("YUV4MPEG2 W1 H1").find("not a clip file"), std::string::npos);
  // Only the version byte changes, so the parser must report the version ahead of any general
  // damage message.
  bytes[6] = 2;
  EXPECT_NE(Error_Of(bytes).find("version 2 is not supported"), std::string::npos);
}
