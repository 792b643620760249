// Progressive decoding through the C interface: a clip fed in chunks of any size gives, at every step,
// exactly the frames a decode of the whole file gives at the rate it reports; a clip cut short decodes
// its whole groups fully and the group it ends in at the rate its bytes allow; a damaged group is named
// and the others still decode.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "c_interface_fixture.h"

namespace {

struct Progressive_Case {
  const char *what;
  Test_Clip clip;
  double rate;
  std::function<size_t(size_t at)> chunk; // the size of the chunk starting at byte `at`
};

// Frames of group `g` (index in the file) and what the decoder says about it.
lg_group_info Group(lg_decoder *d, uint32_t g) {
  lg_group_info info;
  lg_group_info_init(&info);
  EXPECT_EQ(lg_decoder_group_info(d, g, &info), LG_OK) << lg_decoder_message(d);
  return info;
}

// Checks every group the decoder knows against the whole file's decode at the rate it reports, for the
// groups whose available rate changed since `seen`.
class Whole_File_Reference {
public:
  Whole_File_Reference(const Test_Clip &clip, const std::string &file) : clip_(clip), whole_(Decoder_For(file)) {}

  void check(lg_decoder *partial, std::map<uint32_t, double> *seen) {
    for (uint32_t g = 0;; ++g) {
      lg_group_info info;
      lg_group_info_init(&info);
      if (lg_decoder_group_info(partial, g, &info) != LG_OK) break;
      auto it = seen->find(g);
      if (it != seen->end() && it->second == info.rate_available) continue;
      (*seen)[g] = info.rate_available;
      Test_Frames got;
      lg_read_result result;
      lg_read_result_init(&result);
      const lg_status status = C_Read(partial, clip_, info.first_frame, info.frames, LG_RATE_ALL, &got, &result);
      if (info.state == LG_GROUP_MISSING) {
        EXPECT_EQ(status, LG_ERROR_NEED_MORE_DATA);
        continue;
      }
      // `decodable` says which of the two a group is, also when the rate it allows is 0.
      EXPECT_EQ(info.decodable, status == LG_OK ? 1 : 0) << lg_decoder_message(partial);
      if (status == LG_ERROR_NEED_MORE_DATA) continue; // not even the rate 0 within the bytes yet
      ASSERT_EQ(status, LG_OK) << lg_decoder_message(partial);
      EXPECT_EQ(result.rate_reached, info.rate_available);
      Test_Frames expected;
      ASSERT_EQ(C_Read(whole_.get(), clip_, info.first_frame, info.frames, result.rate_reached, &expected), LG_OK);
      ASSERT_TRUE(got == expected) << "group " << info.number << " at " << result.rate_reached;
    }
  }

private:
  const Test_Clip &clip_;
  Decoder_Handle whole_;
};

std::vector<Progressive_Case> Cases() {
  auto random_chunks = [](unsigned seed) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](size_t) { return static_cast<size_t>((*engine)() % 600 + 1); };
  };
  return {
      {"1x1 mono, 17 frames, bytes one by one", Synthetic_Clip(1, 1, 17, 8, "mono"), 150, [](size_t) { return size_t{1}; }},
      {"9x7 4:2:0, 20 frames, 7 bytes at a time", Synthetic_Clip(9, 7, 20, 8, "420"), 20, [](size_t) { return size_t{7}; }},
      {"64x48 4:2:0 10-bit, 40 frames, 4096 bytes at a time", Synthetic_Clip(64, 48, 40, 10, "420"), 1.5,
       [](size_t) { return size_t{4096}; }},
      {"40x30 mono 16-bit, 33 frames, random chunks", Synthetic_Clip(40, 30, 33, 16, "mono"), 2, random_chunks(7)},
      {"30x20 4:2:0, 18 frames, random chunks", Synthetic_Clip(30, 20, 18, 8, "420"), 3, random_chunks(11)},
  };
}

} // namespace

TEST(C_Progressive, EveryStepGivesTheWholeFilesFramesAtTheRateItReports) {
  for (const Progressive_Case &c : Cases()) {
    SCOPED_TRACE(c.what);
    C_Encoding e;
    e.rate = c.rate;
    const std::string file = C_Encode(c.clip, e);
    Whole_File_Reference reference(c.clip, file);
    Decoder_Handle d = New_Decoder();
    std::map<uint32_t, double> seen;
    lg_clip_info info;
    lg_clip_info_init(&info);
    for (size_t at = 0; at < file.size();) {
      const size_t n = std::min(c.chunk(at), file.size() - at);
      ASSERT_EQ(lg_decoder_feed(d.get(), file.data() + at, n), LG_OK) << lg_decoder_message(d.get());
      at += n;
      if (lg_decoder_info(d.get(), &info) != LG_OK) {
        EXPECT_LT(at, 64u); // only until the header is in
        continue;
      }
      reference.check(d.get(), &seen);
      if (HasFatalFailure()) return;
    }
    ASSERT_EQ(lg_decoder_feed_end(d.get()), LG_OK) << lg_decoder_message(d.get());
    ASSERT_EQ(lg_decoder_info(d.get(), &info), LG_OK);
    EXPECT_EQ(info.complete, 1);
    EXPECT_EQ(info.frames, c.clip.frames.size());
    for (uint32_t g = 0; g < info.groups; ++g) {
      const lg_group_info group = Group(d.get(), g);
      EXPECT_EQ(group.state, LG_GROUP_WHOLE);
      EXPECT_EQ(group.rate_available, group.rate);
    }
  }
}

TEST(C_Progressive, AClipCutShortDecodesWhatItsBytesAllow) {
  const Test_Clip clip = Synthetic_Clip(24, 16, 40, 8, "420");
  C_Encoding e;
  e.rate = 2;
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    e.file_version = version;
    const std::string file = C_Encode(clip, e);
    Whole_File_Reference reference(clip, file);
    std::mt19937 engine(5);
    for (int cut = 0; cut < 12; ++cut) {
      const size_t size = 100 + engine() % (file.size() - 100);
      SCOPED_TRACE(size);
      Decoder_Handle d = New_Decoder();
      ASSERT_EQ(lg_decoder_feed(d.get(), file.data(), size), LG_OK);
      ASSERT_EQ(lg_decoder_feed_end(d.get()), LG_ERROR_NEED_MORE_DATA);
      EXPECT_NE(std::string(lg_decoder_message(d.get())).find("cut short"), std::string::npos) << lg_decoder_message(d.get());
      std::map<uint32_t, double> seen;
      reference.check(d.get(), &seen);
      // The groups before the one it ends in are whole.
      bool partial_seen = false;
      for (const auto &group : seen) {
        const lg_group_info info = Group(d.get(), group.first);
        if (info.state != LG_GROUP_WHOLE) partial_seen = true;
        else EXPECT_FALSE(partial_seen) << "a whole group after a partial one";
      }
    }
  }
}

namespace {

// The file's groups with a byte flipped in the middle of each listed group's stream (indices from 0).
std::string Damaged(std::string file, const std::vector<uint32_t> &groups) {
  Decoder_Handle intact = Decoder_For(file);
  for (uint32_t g : groups) {
    // A group's stream lies after its record header.
    size_t record = file.find("CLGR");
    for (uint32_t i = 0; i < g; ++i) record = file.find("CLGR", record + 1);
    file[record + 32 + Group(intact.get(), g).plane_bytes[0] / 2] ^= 0x10;
  }
  return file;
}

} // namespace

// The end of a file with damaged groups is LG_ERROR_CORRUPT naming them; the clip is not complete.
TEST(C_Progressive, TheEndOfAFileWithDamagedGroupsIsCorruptAndNamesThem) {
  const Test_Clip clip = Synthetic_Clip(20, 20, 56, 8, "mono");
  C_Encoding e;
  e.rate = 1;
  e.file_version = 2; // the damage aims at version 2's records (version 3's: clip_layers_test)
  struct Case {
    std::vector<uint32_t> damaged;
    const char *named;
  };
  const std::string file = C_Encode(clip, e);
  for (const Case &c : {Case{{1}, "group 2 damaged (checksum mismatch)"},
                        Case{{0, 3}, "groups 1 and 4 damaged (checksum mismatch)"},
                        Case{{0, 1, 3}, "groups 1, 2 and 4 damaged (checksum mismatch)"}}) {
    SCOPED_TRACE(c.named);
    const std::string bad = Damaged(file, c.damaged);
    Decoder_Handle d = New_Decoder();
    ASSERT_EQ(lg_decoder_feed(d.get(), bad.data(), bad.size()), LG_OK) << lg_decoder_message(d.get());
    EXPECT_EQ(lg_decoder_feed_end(d.get()), LG_ERROR_CORRUPT);
    EXPECT_STREQ(lg_decoder_message(d.get()), c.named);
    lg_clip_info info;
    lg_clip_info_init(&info);
    ASSERT_EQ(lg_decoder_info(d.get(), &info), LG_OK);
    EXPECT_EQ(info.complete, 0);
    // Asked again, the same answer; a group not listed still decodes.
    EXPECT_EQ(lg_decoder_feed_end(d.get()), LG_ERROR_CORRUPT);
    Test_Frames frames;
    EXPECT_EQ(C_Read(d.get(), clip, 32, 16, 1, &frames), LG_OK) << lg_decoder_message(d.get());
    EXPECT_EQ(Group(d.get(), 2).decodable, 1);
    EXPECT_EQ(Group(d.get(), c.damaged[0]).decodable, 0);
  }
}

TEST(C_Progressive, ADamagedGroupIsNamedAndTheOthersDecode) {
  const Test_Clip clip = Synthetic_Clip(20, 20, 40, 8, "mono");
  C_Encoding e;
  e.rate = 1;
  e.file_version = 2; // the damage aims at version 2's records (version 3's: clip_layers_test)
  const std::string file = C_Encode(clip, e);
  Decoder_Handle intact = Decoder_For(file);
  Decoder_Handle d = New_Decoder();
  const std::string bad = Damaged(file, {1});
  ASSERT_EQ(lg_decoder_feed(d.get(), bad.data(), bad.size()), LG_OK);
  EXPECT_EQ(lg_decoder_feed_end(d.get()), LG_ERROR_CORRUPT);
  EXPECT_EQ(Group(d.get(), 1).state, LG_GROUP_DAMAGED);
  Test_Frames frames, expected;
  EXPECT_EQ(C_Read(d.get(), clip, 16, 16, 1, &frames), LG_ERROR_CORRUPT);
  EXPECT_NE(std::string(lg_decoder_message(d.get())).find("group 2 damaged"), std::string::npos) << lg_decoder_message(d.get());
  for (uint64_t first : {0, 32}) {
    ASSERT_EQ(C_Read(d.get(), clip, first, first == 0 ? 16 : 8, 1, &frames), LG_OK) << lg_decoder_message(d.get());
    ASSERT_EQ(C_Read(intact.get(), clip, first, first == 0 ? 16 : 8, 1, &expected), LG_OK);
    EXPECT_TRUE(frames == expected);
  }
}
