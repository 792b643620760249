// The C++ wrapper (lossy_gray.hpp) over the C interface: encoding, decoding whole and progressively,
// the whole-file operations and the PSNR give what the C calls give; failures come back as lg::Failure
// with the status and the handle's message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "c_interface_fixture.h"
#include "lossy_gray/lossy_gray.hpp"

namespace {

// The result is built from the string's own pointer, so the string must outlive every use made of
// that pointer. A temporary passed inside one call is enough only for that call.
lg::Bytes Bytes_Of(const std::string &s) { return {reinterpret_cast<const uint8_t *>(s.data()), s.size()}; }

// The clip's frame `t` as a wrapper picture.
lg::Picture Picture_From(const Test_Clip &c, const lg_encoder_settings &s, size_t t) {
  // The picture takes its plane count and plane sizes from the settings, so these must describe
  // the same clip. Each clip plane is one row-major run, hence the index y * width(p) + x with
  // that plane's own width.
  lg::Picture picture(s.width, s.height, s.depth, s.chroma);
  for (int p = 0; p < picture.planes(); ++p)
    for (uint32_t y = 0; y < picture.height(p); ++y)
      for (uint32_t x = 0; x < picture.width(p); ++x)
        picture.set(p, x, y, c.frames[t][static_cast<size_t>(p)][y * picture.width(p) + x]);
  return picture;
}

// Output is drained after each push and once more after finish, so bytes that come out only at the
// end are in the file too. The frame count is checked on the way.
std::string Wrapper_Encode(const Test_Clip &c, const lg_encoder_settings &s) {
  lg::Encoder encoder(s);
  std::vector<uint8_t> file;
  for (size_t t = 0; t < c.frames.size(); ++t) {
    encoder.push(Picture_From(c, s, t));
    encoder.append_output(&file);
  }
  encoder.finish();
  encoder.append_output(&file);
  EXPECT_EQ(encoder.frames(), c.frames.size());
  return std::string(file.begin(), file.end());
}

// Every sample of a picture in the Test_Frames layout of one frame.
std::vector<std::vector<uint16_t>> Samples(const lg::Picture &picture) {
  std::vector<std::vector<uint16_t>> planes;
  for (int p = 0; p < picture.planes(); ++p) {
    planes.emplace_back();
    for (uint32_t y = 0; y < picture.height(p); ++y)
      for (uint32_t x = 0; x < picture.width(p); ++x) planes.back().push_back(static_cast<uint16_t>(picture.sample(p, x, y)));
  }
  return planes;
}

// Runs f and turns a thrown lg::Failure into its status. Without a throw the result is LG_OK and
// message keeps its old value, while exceptions of other types pass through.
template <class F> lg_status Status_Of(F f, std::string *message = nullptr) {
  try {
    f();
  } catch (const lg::Failure &e) {
    if (message != nullptr) *message = e.what();
    return e.status();
  }
  return LG_OK;
}

} // namespace

TEST(Cxx_Wrapper, EncodesAndDecodesAsTheCInterface) {
  for (const Test_Clip &clip : {Synthetic_Clip(40, 30, 20, 8, "420"), Synthetic_Clip(24, 20, 17, 10, "mono")}) {
    SCOPED_TRACE(clip.colour_space);
    C_Encoding e;
    e.rate = 1.5;
    const lg_encoder_settings s = Settings_For(clip, e);
    const std::string file = Wrapper_Encode(clip, s);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
    EXPECT_TRUE(file == C_Encode(clip, e));

    lg::Decoder d(Bytes_Of(file));
    d.set_threads(1);
    const lg_clip_info info = d.info();
    EXPECT_EQ(info.frames, clip.frames.size());
    EXPECT_EQ(info.complete, 1);
    Decoder_Handle c = Decoder_For(file);
    // The first two rates lie below the coded 1.5. One decoder serves all three in turn, so an
    // earlier read must not change a later one.
    for (double rate : {0.3, 1.0, LG_RATE_ALL}) {
      Test_Frames expected;
      lg_read_result c_result;
      lg_read_result_init(&c_result);
      // The C side reads all frames in one call and the wrapper one frame per call; both must give
      // the same samples.
      ASSERT_EQ(C_Read(c.get(), clip, 0, static_cast<uint32_t>(clip.frames.size()), rate, &expected, &c_result), LG_OK);
      for (size_t t = 0; t < clip.frames.size(); ++t) {
        lg_read_result result;
        EXPECT_TRUE(Samples(d.read_frame(t, rate, &result)) == expected[t]) << t << " at " << rate;
        EXPECT_LE(result.rate_reached, rate);
      }
    }
  }
}

TEST(Cxx_Wrapper, DecodesProgressivelyAsTheBytesArrive) {
  const Test_Clip clip = Synthetic_Clip(30, 20, 34, 8, "420");
  C_Encoding e;
  e.rate = 2;
  const std::string file = C_Encode(clip, e);
  Decoder_Handle whole = Decoder_For(file);
  lg::Decoder d;
  d.set_threads(1);
  EXPECT_FALSE(d.has_info());
  EXPECT_EQ(Status_Of([&] { d.info(); }), LG_ERROR_NEED_MORE_DATA);
  // 997 does not line up with any structure of the file on purpose of the test's checks, and
  // substr shortens the last piece.
  for (size_t at = 0; at < file.size(); at += 997) {
    d.feed(Bytes_Of(file.substr(at, 997)));
    if (!d.has_info()) continue;
    for (uint32_t g = 0; g < d.info().groups; ++g) {
      const lg_group_info group = d.group_info(g);
      if (!group.decodable) {
        EXPECT_EQ(Status_Of([&] { d.read_frame(group.first_frame); }), LG_ERROR_NEED_MORE_DATA);
        continue;
      }
      // What the bytes so far allow is what the whole file gives at that rate.
      lg_read_result result;
      // The rate reached here is passed to the whole-file decoder below, which makes both stop at
      // the same point of the group.
      const lg::Picture got = d.read_frame(group.first_frame, LG_RATE_ALL, &result);
      EXPECT_EQ(result.rate_reached, group.rate_available);
      Test_Frames expected;
      ASSERT_EQ(C_Read(whole.get(), clip, group.first_frame, 1, result.rate_reached, &expected), LG_OK);
      EXPECT_TRUE(Samples(got) == expected[0]) << "group " << group.number << " at byte " << at;
    }
  }
  d.feed_end();
  EXPECT_EQ(d.info().complete, 1);
}

TEST(Cxx_Wrapper, WholeFileOperationsAndPsnrAreTheCCalls) {
  const Test_Clip clip = Synthetic_Clip(30, 20, 40, 8, "420");
  C_Encoding e;
  e.rate = 1;
  const std::string file = C_Encode(clip, e);
  lg::Context context;
  context.set_threads(1);
  const lg::Buffer cut = context.cut(Bytes_Of(file), 0.25);
  Context_Handle c;
  {
    lg_context *raw = nullptr;
    ASSERT_EQ(lg_context_create(&raw), LG_OK);
    // The handle takes ownership only after the create call is known to have succeeded.
    c.reset(raw);
  }
  lg_buffer expected{};
  ASSERT_EQ(lg_clip_cut(c.get(), file.data(), file.size(), 0.25, &expected), LG_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(expected.data), expected.size),
            std::string(reinterpret_cast<const char *>(cut.data()), cut.size()));
  // The plain C struct has no destructor, so it is freed by hand, after the comparison that reads
  // its data.
  lg_buffer_free(&expected);
  // A buffer moves; the one moved from is empty.
  lg::Buffer moved = context.extract(Bytes_Of(file), 2, 1);
  lg::Buffer taken = std::move(moved);
  EXPECT_EQ(moved.size(), 0u);
  EXPECT_GT(taken.size(), 0u);
  // Parts of a clip joined give the whole clip.
  std::vector<std::string> parts;
  for (uint32_t first : {1u, 3u}) {
    lg_encoder_settings s = Settings_For(clip, e);
    s.first_group = first;
    // The first part covers groups 1 to 2. The second starts at 3 with last_group 0, which leaves
    // its end open; otherwise the join could not equal the whole file.
    s.last_group = first == 1 ? 2 : 0;
    parts.push_back(Wrapper_Encode(clip, s));
  }
  // The parts go in reversed, so join has to order them by their groups, not by their position in
  // the list.
  const lg::Buffer joined = context.join({Bytes_Of(parts[1]), Bytes_Of(parts[0])}, {"second", "first"});
  EXPECT_TRUE(std::string(joined.data(), joined.data() + joined.size()) == file);

  const std::vector<double> errors = {0, 400, 100};
  // Each entry is a frame's summed squared error over 100 samples. The worst is 400 / 100 = 4,
  // about 42.11 dB.
  EXPECT_DOUBLE_EQ(lg::psnr(errors, 100, 255, LG_PSNR_WORST), 10 * std::log10(255.0 * 255 / 4));
  // By default the errors are pooled: 500 over 300 samples, about 45.91 dB. The frame with error 0
  // therefore adds samples and no infinite PSNR.
  EXPECT_DOUBLE_EQ(lg::psnr(errors, 100, 255), 10 * std::log10(255.0 * 255 * 300 / 500));
}

TEST(Cxx_Wrapper, FailuresCarryTheStatusAndTheHandlesMessage) {
  std::string message;
  lg_encoder_settings s = lg::encoder_settings();
  s.width = 0;
  s.height = 10;
  EXPECT_EQ(Status_Of([&] { lg::Encoder encoder(s); }, &message), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_NE(message.find("frame size"), std::string::npos) << message;

  lg::Decoder d;
  const std::string junk = "GIF89a and more";
  EXPECT_EQ(Status_Of([&] { d.feed(Bytes_Of(junk)); }, &message), LG_ERROR_CORRUPT);
  EXPECT_EQ(message, "not a clip file");

  lg::Context context;
  EXPECT_EQ(Status_Of([&] { context.cut(Bytes_Of(junk), 0.5); }), LG_ERROR_CORRUPT);
  // One part with two names. The part is junk as well, so this status shows that the counts are
  // compared before the bytes are parsed.
  EXPECT_EQ(Status_Of([&] { context.join({Bytes_Of(junk)}, {"a", "b"}); }), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(Status_Of([] { lg::psnr({}, 100, 255); }), LG_ERROR_INVALID_ARGUMENT);
}

// Reading by byte ranges: the plans fed back until none is left give the frames of the whole file.
TEST(Cxx_Wrapper, RangesPlannedAndFedGiveTheWholeFilesFrames) {
  const Test_Clip clip = Synthetic_Clip(40, 30, 20, 8, "420");
  C_Encoding e;
  e.rate = 1;
  const std::string file = C_Encode(clip, e);
  lg::Decoder whole(Bytes_Of(file));
  lg::Decoder ranges;
  // This decoder is given only the file's size, and its bytes arrive solely through the planned
  // ranges.
  ranges.set_file_size(file.size());
  for (double rate : {0.2, LG_RATE_ALL}) {
    // The range-for asks for a plan once per round, so feeding does not disturb the list being
    // walked. Rounds after the last needed one get an empty plan and do nothing; if four were too
    // few, the check below fails.
    for (int round = 0; round < 4; ++round)
      for (const lg_range &r : ranges.plan_rate(0, 0, rate))
        ranges.feed_at(r.offset, {reinterpret_cast<const uint8_t *>(file.data()) + r.offset, static_cast<size_t>(r.size)});
    EXPECT_TRUE(ranges.plan_rate(0, 0, rate).empty());
    EXPECT_EQ(ranges.group_bytes(1, rate), whole.group_bytes(1, rate));
    for (uint64_t t : {0, 19})
      EXPECT_EQ(Samples(ranges.read_frame(t, rate)), Samples(whole.read_frame(t, rate))) << "frame " << t << " at " << rate;
  }
  EXPECT_TRUE(ranges.plan_budgets(0, {1, 1}).empty()); // held already: the first layers
  // A decoder filled by ranges refuses bytes fed in sequence.
  EXPECT_EQ(Status_Of([&] { ranges.feed(Bytes_Of(file)); }), LG_ERROR_INVALID_ARGUMENT);
}
