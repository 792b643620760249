// The C interface against clip3d and its own rules: the same group streams and frames as clip3d for
// every length, layout, depth and size that matters, for any thread count; versions and status texts;
// refused rates, settings and samples; the caller's limits honoured by every call that reads a header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "c_interface_fixture.h"
#include "crc32.h"

using namespace lossy_gray::detail;

namespace {

// The shape handed to Synthetic_Clip: picture size, number of frames, bits per sample and the name
// of the colour layout.
struct Clip_Case {
  int width, height, frames, depth;
  const char *colour_space;
};

// Every group's every plane stream, through extract.
std::vector<std::string> Streams(const std::string &file) {
  // The checks in here are EXPECT, since the fatal ASSERT forms only compile in functions that
  // return void.
  Decoder_Handle d = Decoder_For(file);
  lg_clip_info info;
  lg_clip_info_init(&info);
  EXPECT_EQ(lg_decoder_info(d.get(), &info), LG_OK);
  lg_context *context = nullptr;
  lg_context_create(&context);
  std::vector<std::string> streams;
  // lg_clip_extract takes a group by its number in the clip, which starts at first_group, not by
  // an index from 0. The streams come out group by group with the planes inside, so two files with
  // a different number of groups or planes also compare unequal.
  for (uint32_t g = info.first_group; g < info.first_group + info.groups; ++g)
    for (int p = 0; p < info.planes; ++p) {
      lg_buffer out{};
      EXPECT_EQ(lg_clip_extract(context, file.data(), file.size(), g, p, &out), LG_OK) << lg_context_message(context);
      // The bytes are copied into the string before the buffer is freed.
      streams.emplace_back(reinterpret_cast<const char *>(out.data), out.size);
      lg_buffer_free(&out);
    }
  lg_context_destroy(context);
  return streams;
}

// Labels a case in failure traces, for example "99x77x17 420 8-bit".
std::string Name(const Clip_Case &c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.frames) + " " +
         c.colour_space + " " + std::to_string(c.depth) + "-bit";
}

} // namespace

TEST(C_Interface, GroupStreamsAndFramesAreClip3dsForEveryShape) {
  std::vector<Clip_Case> cases;
  // Groups hold 16 frames, so the lengths give a short group, exactly one group, one group and a
  // single frame, and two groups and a half. With two layouts, two depths and the sizes 1x1 and
  // 99x77 that makes 4 * 2 * 2 * 2 = 32 cases before the large ones.
  for (int frames : {1, 16, 17, 40})
    for (const char *cs : {"mono", "420"})
      for (int depth : {8, 16})
        for (int side : {1, 99}) cases.push_back({side, side == 1 ? 1 : 77, frames, depth, cs});
  // The large size twice (it takes most of the time; tools/c_agreement runs every combination of it).
  cases.push_back({352, 288, 17, 8, "mono"});
  cases.push_back({352, 288, 40, 16, "420"});
  const std::string dir = Make_Temp_Dir("c_interface_agree");
  for (const Clip_Case &c : cases) {
    SCOPED_TRACE(Name(c));
    const Test_Clip clip = Synthetic_Clip(c.width, c.height, c.frames, c.depth, c.colour_space);
    // The same rate has to reach both encoders: as a number through C_Encoding and as text on
    // clip3d's command line below. A new rate here needs its text there too.
    const double rate = c.width == 1 ? 40.0 : 0.4;
    Write_File(dir + "/in.y4m", Y4M_Bytes(clip));
    // Both name the file version: a read at a lower rate follows the version's rule.
    const Process_Result enc = Run_Clip3d(
        {"encode", "in.y4m", "c.clip", "--rate", rate == 40.0 ? "40" : "0.4", "--clip-version", "2", "--quiet", "--force"},
        "", dir);
    ASSERT_EQ(enc.status, 0) << enc.err;
    C_Encoding e;
    e.rate = rate;
    e.file_version = 2;
    const std::string mine = C_Encode(clip, e);
    // Only the extracted plane streams are compared, so other differences between the two files
    // would not show here. It is an ASSERT because comparing the decoded frames means little once
    // the streams differ.
    ASSERT_EQ(Streams(mine), Streams(Read_File(dir + "/c.clip")));

    // 0.25 lies below both encoding rates, so each side decodes only part of its streams. clip3d
    // reads its own file while the C decoder reads the one made through the C interface, and the
    // frames must still agree.
    const Process_Result dec = Run_Clip3d({"decode", "c.clip", "out.y4m", "--rate", "0.25", "--quiet", "--force"}, "", dir);
    ASSERT_EQ(dec.status, 0) << dec.err;
    Decoder_Handle d = Decoder_For(mine);
    Test_Frames frames;
    ASSERT_EQ(C_Read(d.get(), clip, 0, static_cast<uint32_t>(c.frames), 0.25, &frames), LG_OK) << lg_decoder_message(d.get());
    EXPECT_TRUE(frames == Parse_Test_Y4M(Read_File(dir + "/out.y4m")).frames);
  }
}

TEST(C_Interface, BytesDoNotDependOnTheThreadsOrTheWayOutputIsTaken) {
  // 50 frames make four groups of 16, 16, 16 and 2 frames, so there is more than one group to
  // spread over three threads.
  const Test_Clip clip = Synthetic_Clip(40, 30, 50, 10, "420");
  // Versions 2 and 3 write the groups as they are done, version 1 keeps them all for the end.
  for (int version : {3, 2, 1}) {
    SCOPED_TRACE(version);
    // The settings start afresh for each version, as the PSNR target set further down would
    // otherwise carry over into the next version's plain encodes.
    C_Encoding e;
    e.rate = 1.5;
    e.file_version = version;
    const std::string one = C_Encode(clip, e);
    e.threads = 3;
    EXPECT_TRUE(C_Encode(clip, e) == one);
    e.threads = 0;
    EXPECT_TRUE(C_Encode(clip, e) == one);
    e.target_psnr = 38; // the PSNR search too
    // This reference is coded with the thread setting still at 0 and is then compared with a run
    // on one thread.
    const std::string searched = C_Encode(clip, e);
    e.threads = 1;
    EXPECT_TRUE(C_Encode(clip, e) == searched);
  }
}

// The PSNR a target encode got, by the kind's measure, and whether it reached the target; asked
// without a target or before the end, refused.
TEST(C_Interface, PsnrResultOfATargetEncode) {
  const Test_Clip clip = Synthetic_Clip(40, 30, 32, 8, "420");
  struct Case {
    // The ceiling goes into the rate setting, which bounds what the search for the target may
    // spend.
    double target, ceiling;
    int32_t kind;
    bool reached;
  };
  // 34 dB is reached under a ceiling of 8, by the clip and by each frame, while 70 dB is out of
  // reach at 0.5. A target of 0 means that none was set, so the last row expects a refusal even
  // after the end and its reached value goes unused.
  for (const Case &c : {Case{34, 8, LG_PSNR_CLIP, true}, Case{34, 8, LG_PSNR_EACH_FRAME, true},
                        Case{70, 0.5, LG_PSNR_EACH_GROUP, false}, Case{0, 0.5, LG_PSNR_CLIP, false}}) {
    SCOPED_TRACE(c.target);
    lg_encoder_settings s = Settings_For(clip, C_Encoding());
    s.target_psnr = c.target;
    s.rate = c.ceiling;
    s.psnr_kind = c.kind;
    lg_encoder *e = nullptr;
    ASSERT_EQ(lg_encoder_create(&e), LG_OK);
    ASSERT_EQ(lg_encoder_start(e, &s), LG_OK) << lg_encoder_message(e);
    // Picture_Of puts the sample bytes of a frame in here and the picture points into them, so the
    // storage has to outlive the push.
    std::vector<std::vector<unsigned char>> storage;
    double psnr = 0;
    int32_t reached = -1;
    for (size_t t = 0; t < clip.frames.size(); ++t) {
      const lg_picture p = Picture_Of(clip, t, &storage);
      ASSERT_EQ(lg_encoder_push_frame(e, &p), LG_OK);
    }
    // All frames are in but the encoder is not finished, so there is no result yet, whether or not
    // a target was set.
    EXPECT_EQ(lg_encoder_psnr_result(e, &psnr, &reached), LG_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(lg_encoder_finish(e), LG_OK);
    if (c.target == 0) {
      EXPECT_EQ(lg_encoder_psnr_result(e, &psnr, &reached), LG_ERROR_INVALID_ARGUMENT);
    } else {
      ASSERT_EQ(lg_encoder_psnr_result(e, &psnr, &reached), LG_OK);
      EXPECT_EQ(reached != 0, c.reached);
      // The flag and the figure must tell the same story: a reached target means a PSNR at or
      // above it, a missed one a PSNR below it.
      EXPECT_EQ(psnr >= c.target, c.reached) << psnr;
    }
    lg_encoder_destroy(e);
  }
}

TEST(C_Interface, VersionAndStatusTexts) {
  EXPECT_EQ(lg_version(), static_cast<unsigned>(LG_VERSION));
  EXPECT_EQ(std::string(lg_version_string()), std::to_string(LG_VERSION_MAJOR) + "." + std::to_string(LG_VERSION_MINOR) +
                                                  "." + std::to_string(LG_VERSION_PATCH));
  std::vector<std::string> texts;
  for (lg_status s : {LG_OK, LG_ERROR_INVALID_ARGUMENT, LG_ERROR_CORRUPT, LG_ERROR_NEED_MORE_DATA, LG_ERROR_LIMIT,
                      LG_ERROR_OUT_OF_MEMORY, LG_ERROR_UNSUPPORTED})
    texts.push_back(lg_status_text(s));
  // Compares each pair once, so no two statuses may share a text.
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) EXPECT_NE(texts[i], texts[j]);
}

TEST(C_Interface, SettingsOfAnOlderCallerKeepTheDefaultsForTheRest) {
  const Test_Clip clip = Synthetic_Clip(20, 10, 3, 8, "mono");
  lg_encoder_settings s = Settings_For(clip, C_Encoding());
  s.size = offsetof(lg_encoder_settings, target_psnr); // a caller that knew fields up to the rate only
  // If this were read all the same, it would show twice below: in the comparison with a default
  // encode and in info.smoothing, which must be 0.
  s.smoothing = 7;                                     // beyond its size: not read
  lg_encoder *e = nullptr;
  ASSERT_EQ(lg_encoder_create(&e), LG_OK);
  ASSERT_EQ(lg_encoder_start(e, &s), LG_OK) << lg_encoder_message(e);
  std::vector<std::vector<unsigned char>> storage;
  for (size_t t = 0; t < 3; ++t) {
    const lg_picture p = Picture_Of(clip, t, &storage);
    ASSERT_EQ(lg_encoder_push_frame(e, &p), LG_OK);
  }
  ASSERT_EQ(lg_encoder_finish(e), LG_OK);
  const uint8_t *data;
  size_t size;
  ASSERT_EQ(lg_encoder_take_output(e, &data, &size), LG_OK);
  // The output is copied while the encoder still exists, because the pointer it hands out is not
  // the caller's to free or to keep.
  const std::string file(reinterpret_cast<const char *>(data), size);
  lg_encoder_destroy(e);
  EXPECT_TRUE(file == C_Encode(clip, C_Encoding()));
  Decoder_Handle d = Decoder_For(file);
  lg_clip_info info;
  // The struct is not run through lg_clip_info_init, so apart from size and rate its fields hold
  // nothing definite until lg_decoder_info fills those that lie within the size.
  info.size = offsetof(lg_clip_info, smoothing) + sizeof info.smoothing; // an older caller's info
  info.rate = -5;                                                         // beyond its size: untouched
  ASSERT_EQ(lg_decoder_info(d.get(), &info), LG_OK);
  EXPECT_EQ(info.smoothing, 0);
  EXPECT_EQ(info.width, 20u);
  EXPECT_EQ(info.rate, -5);
}

TEST(C_Interface, RefusedRatesSettingsAndSamples) {
  const Test_Clip clip = Synthetic_Clip(20, 10, 3, 10, "420");
  struct Bad {
    const char *what;
    void (*change)(lg_encoder_settings *);
    // A fragment that the encoder's message must contain, so the test checks which setting was
    // blamed and not just that the start failed.
    const char *message;
  };
  // Each row spoils one aspect of settings that are otherwise those of a normal encode, so the
  // refusal can be put down to that change. Several values sit just outside the accepted range:
  // 8193 for a largest width of 8192, or depths 7 and 17 around 8 to 16.
  const Bad bad[] = {
      {"negative rate", [](lg_encoder_settings *s) { s->rate = -1; }, "rate"},
      {"rate NaN", [](lg_encoder_settings *s) { s->rate = std::nan(""); }, "rate"},
      {"rate infinite", [](lg_encoder_settings *s) { s->rate = INFINITY; }, "rate"},
      {"rate 0", [](lg_encoder_settings *s) { s->rate = 0; }, "rate"},
      {"width 0", [](lg_encoder_settings *s) { s->width = 0; }, "1x1"},
      {"width above the largest", [](lg_encoder_settings *s) { s->width = 8193; }, "8192"},
      {"depth 7", [](lg_encoder_settings *s) { s->depth = 7; }, "8 to 16"},
      {"depth 17", [](lg_encoder_settings *s) { s->depth = 17; }, "16"},
      {"chroma 4", [](lg_encoder_settings *s) { s->chroma = 4; }, "chroma"},
      {"smoothing 8", [](lg_encoder_settings *s) { s->smoothing = 8; }, "smoothing"},
      {"frame rate 0", [](lg_encoder_settings *s) { s->fps_den = 0; }, "frame rate"},
      {"PSNR target NaN", [](lg_encoder_settings *s) { s->target_psnr = std::nan(""); }, "PSNR"},
      {"file version 4", [](lg_encoder_settings *s) { s->file_version = 4; }, "version"},
      {"allocation 2", [](lg_encoder_settings *s) { s->allocation = 2; }, "allocation"},
      {"PSNR kind 3", [](lg_encoder_settings *s) { s->psnr_kind = 3; }, "psnr_kind"},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.what);
    // Settings and encoder are made anew for each row, so neither a spoilt field nor a failed
    // start reaches the next one.
    lg_encoder_settings s = Settings_For(clip, C_Encoding());
    b.change(&s);
    lg_encoder *e = nullptr;
    ASSERT_EQ(lg_encoder_create(&e), LG_OK);
    EXPECT_EQ(lg_encoder_start(e, &s), LG_ERROR_INVALID_ARGUMENT);
    EXPECT_NE(std::string(lg_encoder_message(e)).find(b.message), std::string::npos) << lg_encoder_message(e);
    lg_encoder_destroy(e);
  }

  // A sample above the declared depth is refused, naming the largest the depth holds.
  Test_Clip over = clip;
  // Frame 1, plane 2, sample 5. Ten bits hold 0 to 1023, so 1024 is the smallest value that is too
  // large, and it sits in a chroma plane of the second frame: the start and the first push must
  // still succeed.
  over.frames[1][2][5] = 1024;
  lg_encoder *e = nullptr;
  ASSERT_EQ(lg_encoder_create(&e), LG_OK);
  const lg_encoder_settings s = Settings_For(over, C_Encoding());
  ASSERT_EQ(lg_encoder_start(e, &s), LG_OK);
  std::vector<std::vector<unsigned char>> storage;
  lg_picture p = Picture_Of(over, 0, &storage);
  EXPECT_EQ(lg_encoder_push_frame(e, &p), LG_OK);
  p = Picture_Of(over, 1, &storage);
  EXPECT_EQ(lg_encoder_push_frame(e, &p), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_NE(std::string(lg_encoder_message(e)).find("1023"), std::string::npos) << lg_encoder_message(e);
  EXPECT_EQ(lg_encoder_push_frame(e, nullptr), LG_ERROR_INVALID_ARGUMENT);
  lg_encoder_destroy(e);

  // Decoding: no rate at all is refused when negative, not a number or infinite; everything there is
  // (LG_RATE_ALL) and any rate above the coded one give the whole stream.
  C_Encoding enc;
  enc.rate = 0.8;
  Decoder_Handle d = Decoder_For(C_Encode(clip, enc));
  Test_Frames frames, all, above;
  for (double rate : {-1.0, std::nan(""), static_cast<double>(INFINITY)})
    EXPECT_EQ(C_Read(d.get(), clip, 0, 3, rate, &frames), LG_ERROR_INVALID_ARGUMENT) << rate;
  lg_read_result r;
  lg_read_result_init(&r);
  ASSERT_EQ(C_Read(d.get(), clip, 0, 3, 0.8, &frames, &r), LG_OK);
  // The coded rate is kept in single precision, where 0.8 becomes about 0.80000001, hence a
  // tolerance instead of equality.
  EXPECT_NEAR(r.rate_reached, 0.8, 1e-6);
  ASSERT_EQ(C_Read(d.get(), clip, 0, 3, LG_RATE_ALL, &all), LG_OK);
  ASSERT_EQ(C_Read(d.get(), clip, 0, 3, 1e6, &above), LG_OK);
  EXPECT_TRUE(all == frames && above == frames);
  // The clip has frames 0 to 2, so two frames from frame 2 on would need a frame 3. The range is
  // refused as a whole, not shortened to the one frame that exists.
  EXPECT_EQ(C_Read(d.get(), clip, 2, 2, 0.8, &frames), LG_ERROR_INVALID_ARGUMENT); // past the end
}

namespace {

// A valid clip file whose header declares `width` x `height` (its checksum made right again).
std::string With_Declared_Size(std::string file, int version, uint32_t width, uint32_t height) {
  // Width and height are 16-bit numbers with the low byte first, at bytes 8 and 10. 8192 is 0x2000
  // and is stored as 0x00, 0x20.
  file[8] = static_cast<char>(width & 0xff);
  file[9] = static_cast<char>(width >> 8);
  file[10] = static_cast<char>(height & 0xff);
  file[11] = static_cast<char>(height >> 8);
  if (version >= 2) {
    // From version 2 on, the header is 36 bytes plus a part whose 16-bit length stands at bytes 32
    // and 33. The checksum follows directly and covers everything before it. The casts to unsigned
    // char keep a byte of 0x80 or more from turning negative and spoiling the sum.
    const size_t crc_at = 36 + (static_cast<unsigned char>(file[32]) | static_cast<unsigned char>(file[33]) << 8);
    const uint32_t crc = lg_clip::Crc32(file.data(), crc_at);
    for (int i = 0; i < 4; ++i) file[crc_at + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
  } else {
    // This offset holds only for a clip of one group and one plane. A longer or coloured clip has
    // a longer index, and the checksum would then be written over part of it.
    const size_t crc_at = 40 + 12; // the index of one group of one plane
    const uint32_t crc = lg_clip::Crc32(file.data(), crc_at);
    for (int i = 0; i < 4; ++i) file[crc_at + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
  }
  return file;
}

} // namespace

TEST(C_Interface, EveryCallThatReadsAHeaderHonoursTheCallersLimits) {
  // Four mono frames fit in one group of one plane, which With_Declared_Size relies on for version
  // 1.
  const Test_Clip clip = Synthetic_Clip(8, 8, 4, 8, "mono");
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    C_Encoding e;
    e.file_version = version;
    // Only the header claims 8192x8192; the streams are still those of an 8x8 clip. A call that
    // trusted the header would prepare for 67,108,864 samples a frame on the strength of a tiny
    // file.
    const std::string big = With_Declared_Size(C_Encode(clip, e), version, 8192, 8192);
    lg_limits limits;
    lg_limits_init(&limits);
    // 1,048,576 samples: far below the declared 67,108,864 and far above the 64 of the real 8x8
    // picture.
    limits.max_samples = 1u << 20;
    lg_limits memory;
    lg_limits_init(&memory);
    // 64 MiB is 67,108,864 bytes, no more than one byte for each sample of a single declared
    // frame.
    memory.max_memory = 64u << 20;
    lg_limits frames;
    lg_limits_init(&frames);
    // One less than the clip's four frames. This limit is tested apart from the other two, because
    // the loop below also expects the small clip to be accepted and it would fail here.
    frames.max_frames = 3;
    const std::string small = C_Encode(clip, e);

    for (const lg_limits *l : {&limits, &memory}) {
      // Reading the header.
      Decoder_Handle d = New_Decoder();
      ASSERT_EQ(lg_decoder_set_limits(d.get(), l), LG_OK);
      EXPECT_EQ(lg_decoder_feed(d.get(), big.data(), big.size()), LG_ERROR_LIMIT) << lg_decoder_message(d.get());
      // Limits set after the header: checked at once, and decoding refused.
      Decoder_Handle late = New_Decoder();
      // The result is left unchecked, as the feed runs under the default limits and only has to
      // get the header in. For version 1 the header, index and checksum take 40 + 12 + 4 = 56 of
      // these 64 bytes.
      lg_decoder_feed(late.get(), big.data(), 64);
      EXPECT_EQ(lg_decoder_set_limits(late.get(), l), LG_ERROR_LIMIT);
      // Read by ranges.
      Decoder_Handle ranges = New_Decoder();
      ASSERT_EQ(lg_decoder_set_limits(ranges.get(), l), LG_OK);
      // A decoder read by ranges is told the file's size before its first range, and the limits
      // are set earlier still, so that they already apply when the header arrives.
      ASSERT_EQ(lg_decoder_set_file_size(ranges.get(), big.size()), LG_OK);
      EXPECT_EQ(lg_decoder_feed_at(ranges.get(), 0, big.data(), big.size()), LG_ERROR_LIMIT);
      // Cut, join and extract.
      lg_context *c = nullptr;
      lg_context_create(&c);
      ASSERT_EQ(lg_context_set_limits(c, l), LG_OK);
      lg_buffer out{};
      EXPECT_EQ(lg_clip_cut(c, big.data(), big.size(), 0.1, &out), LG_ERROR_LIMIT) << lg_context_message(c);
      // Joining a single part is enough, since the limit has to be met when that part's header is
      // read.
      const void *parts[] = {big.data()};
      const size_t sizes[] = {big.size()};
      EXPECT_EQ(lg_clip_join(c, parts, sizes, 1, &out), LG_ERROR_LIMIT) << lg_context_message(c);
      EXPECT_EQ(lg_clip_extract(c, big.data(), big.size(), 1, 0, &out), LG_ERROR_LIMIT) << lg_context_message(c);
      // Within the limits the same calls work.
      EXPECT_EQ(lg_clip_cut(c, small.data(), small.size(), 0.1, &out), LG_OK) << lg_context_message(c);
      lg_buffer_free(&out);
      lg_context_destroy(c);
    }
    Decoder_Handle d = New_Decoder();
    ASSERT_EQ(lg_decoder_set_limits(d.get(), &frames), LG_OK);
    // The small clip's header is honest, so the refusal comes from its four frames alone.
    EXPECT_EQ(lg_decoder_feed(d.get(), small.data(), small.size()), LG_ERROR_LIMIT) << lg_decoder_message(d.get());
  }
}

TEST(C_Interface, MetadataAndVersionOneFilesComeBack) {
  const Test_Clip clip = Synthetic_Clip(12, 9, 20, 8, "420");
  for (int version : {1, 2, 3}) {
    lg_encoder *e = nullptr;
    ASSERT_EQ(lg_encoder_create(&e), LG_OK);
    C_Encoding enc;
    enc.file_version = version;
    const lg_encoder_settings s = Settings_For(clip, enc);
    ASSERT_EQ(lg_encoder_start(e, &s), LG_OK);
    // Metadata goes in between the start and the first frame; the attempt after the frames,
    // further down, is refused.
    ASSERT_EQ(lg_encoder_set_metadata(e, "color_range", "full"), LG_OK);
    // A value of 300 bytes is accepted while a key of 256 bytes is refused, so the bound on keys
    // does not apply to values.
    ASSERT_EQ(lg_encoder_set_metadata(e, "camera", std::string(300, 'c').c_str()), LG_OK);
    EXPECT_EQ(lg_encoder_set_metadata(e, std::string(256, 'k').c_str(), "v"), LG_ERROR_INVALID_ARGUMENT);
    std::vector<std::vector<unsigned char>> storage;
    for (size_t t = 0; t < clip.frames.size(); ++t) {
      const lg_picture p = Picture_Of(clip, t, &storage);
      ASSERT_EQ(lg_encoder_push_frame(e, &p), LG_OK);
    }
    EXPECT_EQ(lg_encoder_set_metadata(e, "late", "x"), LG_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(lg_encoder_finish(e), LG_OK);
    const uint8_t *data;
    size_t size;
    ASSERT_EQ(lg_encoder_take_output(e, &data, &size), LG_OK);
    const std::string file(reinterpret_cast<const char *>(data), size);
    lg_encoder_destroy(e);
    Decoder_Handle d = Decoder_For(file);
    lg_clip_info info;
    lg_clip_info_init(&info);
    ASSERT_EQ(lg_decoder_info(d.get(), &info), LG_OK);
    EXPECT_EQ(info.file_version, static_cast<uint32_t>(version));
    EXPECT_EQ(info.frames, 20u);
    EXPECT_EQ(info.groups, 2u);
    // Version 1 accepts the calls above but its file carries no metadata. For the later versions
    // the count of 2 also shows that the refused key and the late entry left no trace.
    EXPECT_EQ(lg_decoder_metadata_count(d.get()), version >= 2 ? 2u : 0u);
    if (version >= 2) {
      const char *key, *value;
      // Index 1 is the second pair, as pairs come back in the order in which they were set.
      ASSERT_EQ(lg_decoder_metadata(d.get(), 1, &key, &value), LG_OK);
      EXPECT_EQ(std::string(key), "camera");
      EXPECT_EQ(std::string(value), std::string(300, 'c'));
    }
    if (version == 3) continue; // a read below the coded rate follows version 3's own rule
    C_Encoding plain = enc;
    // The same clip in version 2 without metadata. Equal frames at 0.3 show that metadata does not
    // touch the samples and, for version 1, that both versions decode alike at this rate.
    plain.file_version = 2;
    Test_Frames a, b;
    Decoder_Handle other = Decoder_For(C_Encode(clip, plain));
    ASSERT_EQ(C_Read(d.get(), clip, 0, 20, 0.3, &a), LG_OK);
    ASSERT_EQ(C_Read(other.get(), clip, 0, 20, 0.3, &b), LG_OK);
    EXPECT_TRUE(a == b);
  }
}

// Rates reached are never above the rates asked, though the file keeps them in single precision: a
// clip coded at a rate and read at it gives all its bytes, reported as the rate asked.
TEST(C_Interface, RatesReachedAreNeverAboveTheRatesAsked) {
  const Test_Clip clip = Synthetic_Clip(40, 30, 20, 8, "420");
  for (double coded : {0.1, 0.3, 0.7}) {
    SCOPED_TRACE(coded);
    C_Encoding e;
    e.rate = coded;
    Decoder_Handle d = Decoder_For(C_Encode(clip, e));
    Test_Frames at_rate, all;
    lg_read_result r;
    lg_read_result_init(&r);
    for (double asked : {0.1, 0.3, 0.7}) {
      // A rate above the coded one cannot be reached, so the closeness check below would fail for
      // it.
      if (asked > coded) continue;
      ASSERT_EQ(C_Read(d.get(), clip, 0, 20, asked, &at_rate, &r), LG_OK) << lg_decoder_message(d.get());
      // There is no tolerance on this side. In single precision 0.1 becomes about 0.1000000015, so
      // passing on the stored rate unchanged would already break the rule.
      EXPECT_LE(r.rate_reached, asked);
      EXPECT_NEAR(r.rate_reached, asked, 1e-6);
    }
    ASSERT_EQ(C_Read(d.get(), clip, 0, 20, LG_RATE_ALL, &all), LG_OK);
    // The rates asked rise and those above the coded one are skipped, so at_rate now holds the
    // read at the coded rate itself. With 0.3 coded, the reads are at 0.1 and 0.3, and the second
    // one must equal the whole stream.
    EXPECT_TRUE(at_rate == all);
  }
}

namespace {

// Cuts with a context of its own that sets no limits, and returns a copy of the bytes so that the
// library's buffer can be freed here. A failure is recorded with EXPECT, as ASSERT does not
// compile in a function returning a value.
std::string Cut(const std::string &file, double rate) {
  Context_Handle c;
  lg_context *raw = nullptr;
  EXPECT_EQ(lg_context_create(&raw), LG_OK);
  c.reset(raw);
  lg_buffer out{};
  EXPECT_EQ(lg_clip_cut(c.get(), file.data(), file.size(), rate, &out), LG_OK) << lg_context_message(c.get());
  std::string bytes(reinterpret_cast<const char *>(out.data), out.size);
  lg_buffer_free(&out);
  return bytes;
}

} // namespace

// What a cut equals: decoded whole, the frames a read of the input at the cut's rate gives, for either
// allocation; and for the uniform rule, byte for byte an encode at that rate.
TEST(C_Interface, ACutDecodesAsAReadAtItsRateAndAUniformOneIsAnEncode) {
  const Test_Clip colour = Synthetic_Clip(48, 40, 20, 8, "420");
  const Test_Clip mono = Synthetic_Clip(48, 40, 20, 10, "mono");
  struct Case {
    // A reference, so the two clips must outlive the cases; they are declared before them in the
    // test.
    const Test_Clip &clip;
    int32_t allocation;
    int version;
    // True where the cut must match a fresh encode byte for byte. False makes no claim either way:
    // the bytes are then not compared, only the decoded frames.
    bool same_as_encode;
  };
  for (const Case &c : {Case{colour, LG_ALLOCATION_SHARED, 2, false}, Case{colour, LG_ALLOCATION_UNIFORM, 2, true},
                        Case{colour, LG_ALLOCATION_SHARED, 1, true}, Case{mono, LG_ALLOCATION_SHARED, 2, true},
                        Case{colour, LG_ALLOCATION_SHARED, 3, false}, Case{mono, LG_ALLOCATION_SHARED, 3, false}}) {
    SCOPED_TRACE(c.clip.colour_space + " allocation " + std::to_string(c.allocation) + " version " +
                 std::to_string(c.version));
    C_Encoding e;
    e.rate = 2;
    e.file_version = c.version;
    e.allocation = c.allocation;
    const std::string file = C_Encode(c.clip, e);
    Decoder_Handle whole = Decoder_For(file);
    for (double rate : {0.1, 0.3, 0.7}) {
      SCOPED_TRACE(rate);
      const std::string cut = Cut(file, rate);
      Decoder_Handle d = Decoder_For(cut);
      Test_Frames from_cut, read;
      // The cut is read whole, while the uncut file is read at the cut's rate. Both paths must end
      // at the same bytes of each stream for the frames to agree.
      ASSERT_EQ(C_Read(d.get(), c.clip, 0, 20, LG_RATE_ALL, &from_cut), LG_OK) << lg_decoder_message(d.get());
      ASSERT_EQ(C_Read(whole.get(), c.clip, 0, 20, rate, &read), LG_OK);
      EXPECT_TRUE(from_cut == read);
      // The encode to compare with starts from the source clip and differs from the settings of
      // the uncut file in its rate only.
      e.rate = rate;
      if (c.same_as_encode) {
        EXPECT_TRUE(cut == C_Encode(c.clip, e));
      }
      e.rate = 2;
    }
  }
}

// The one PSNR of frames: its three summaries, the error-free figure, and what it refuses.
TEST(C_Interface, PsnrOfFramesFromTheirSquaredErrors) {
  const double peak = 1023, samples = 50;
  // PSNR in decibels from the sum of squared errors of one frame of 50 samples. An error of 20
  // gives 10 * log10(1023 * 1023 * 50 / 20), about 64.18 dB.
  auto db = [&](double error) { return 10 * std::log10(peak * peak * samples / error); };
  struct Case {
    const char *what;
    std::vector<double> errors;
    int32_t summary;
    double expected;
  };
  // The summaries differ on the same errors. For 10 and 30, the PSNR of the mean error 20 is 64.18
  // dB, whereas the mean of 67.19 and 62.42 dB is 64.80 dB. An error of 1e-9 would come to about
  // 167.19 dB; in the mean of frames it counts as LG_PSNR_ERROR_FREE instead, but taken as the
  // mean error it keeps its full figure.
  const Case cases[] = {
      {"of the mean", {10, 30}, LG_PSNR_OF_MEAN, db(20)},
      {"mean of frames", {10, 30}, LG_PSNR_MEAN, (db(10) + db(30)) / 2},
      {"worst frame", {10, 30, 0}, LG_PSNR_WORST, db(30)},
      {"error-free frames", {0, 0}, LG_PSNR_OF_MEAN, LG_PSNR_ERROR_FREE},
      {"an error-free frame in the mean", {0, 30}, LG_PSNR_MEAN, (LG_PSNR_ERROR_FREE + db(30)) / 2},
      {"a frame nearly error-free counts no more than one without error", {1e-9, 30}, LG_PSNR_MEAN,
       (LG_PSNR_ERROR_FREE + db(30)) / 2},
      {"the mean is not limited", {1e-9, 1e-9}, LG_PSNR_OF_MEAN, db(1e-9)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    double psnr = -1;
    ASSERT_EQ(lg_psnr(c.errors.data(), c.errors.size(), 50, peak, c.summary, &psnr), LG_OK);
    EXPECT_NEAR(psnr, c.expected, 1e-9);
  }
  // Each call below spoils one argument: no frames, no samples, a peak of 0, an unknown summary, a
  // bad error or a null pointer. NaN needs its own call because a comparison such as error < 0 is
  // false for it.
  const double one = 4, negative = -1, nan = std::nan("");
  double psnr = 0;
  EXPECT_EQ(lg_psnr(&one, 0, 50, peak, LG_PSNR_OF_MEAN, &psnr), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(lg_psnr(&one, 1, 0, peak, LG_PSNR_OF_MEAN, &psnr), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(lg_psnr(&one, 1, 50, 0, LG_PSNR_OF_MEAN, &psnr), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(lg_psnr(&one, 1, 50, peak, 3, &psnr), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(lg_psnr(&negative, 1, 50, peak, LG_PSNR_OF_MEAN, &psnr), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(lg_psnr(&nan, 1, 50, peak, LG_PSNR_OF_MEAN, &psnr), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(lg_psnr(nullptr, 1, 50, peak, LG_PSNR_OF_MEAN, &psnr), LG_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(lg_psnr(&one, 1, 50, peak, LG_PSNR_OF_MEAN, nullptr), LG_ERROR_INVALID_ARGUMENT);
}

// A frame pushed from const memory codes as the same frame pushed through lg_picture.
TEST(C_Interface, FramesPushFromConstMemory) {
  const Test_Clip clip = Synthetic_Clip(20, 18, 5, 12, "420");
  C_Encoding e;
  const lg_encoder_settings s = Settings_For(clip, e);
  lg_encoder *encoder = nullptr;
  ASSERT_EQ(lg_encoder_create(&encoder), LG_OK);
  ASSERT_EQ(lg_encoder_start(encoder, &s), LG_OK);
  std::vector<std::vector<unsigned char>> storage;
  for (size_t t = 0; t < clip.frames.size(); ++t) {
    const lg_picture p = Picture_Of(clip, t, &storage);
    // Through the const reference data() returns pointers to const bytes, so this compiles only
    // while lg_input_picture accepts those. Picture_Of must run first in each round, as it fills
    // the storage the pointers refer to.
    const std::vector<std::vector<unsigned char>> &frozen = storage;
    lg_input_picture input{};
    for (int i = 0; i < 3; ++i) {
      input.plane[i] = frozen[static_cast<size_t>(i)].data();
      input.stride[i] = p.stride[i];
    }
    ASSERT_EQ(lg_encoder_push_input(encoder, &input), LG_OK) << lg_encoder_message(encoder);
  }
  // The refused null picture must not disturb the encoder: it still finishes, and its output
  // equals that of C_Encode below.
  ASSERT_EQ(lg_encoder_push_input(encoder, nullptr), LG_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(lg_encoder_finish(encoder), LG_OK);
  const uint8_t *data = nullptr;
  size_t size = 0;
  ASSERT_EQ(lg_encoder_take_output(encoder, &data, &size), LG_OK);
  EXPECT_TRUE(std::string(reinterpret_cast<const char *>(data), size) == C_Encode(clip, e));
  lg_encoder_destroy(encoder);
}

// The rate to encode at is checked as the file keeps it, in single precision.
TEST(C_Interface, AnEncodingRateIsCheckedAsTheFileKeepsIt) {
  const Test_Clip clip = Synthetic_Clip(8, 8, 1, 8, "mono");
  struct Case {
    double rate;
    lg_status status;
  };
  // 1e-50 is too small for single precision and becomes 0, and 1e300 is far above its largest
  // value, about 3.4e38. Near 1e8 neighbouring floats are 8 apart, so 1e8 + 1 is kept as 1e8 and
  // accepted, while 1.1e8 stays above the largest rate and is refused.
  for (const Case &c : {Case{1e-50, LG_ERROR_INVALID_ARGUMENT}, Case{1e300, LG_ERROR_INVALID_ARGUMENT},
                        Case{LG_MAX_RATE, LG_OK}, Case{1e8 + 1, LG_OK}, Case{1.1e8, LG_ERROR_INVALID_ARGUMENT}}) {
    SCOPED_TRACE(c.rate);
    lg_encoder_settings s = Settings_For(clip, C_Encoding());
    s.rate = c.rate;
    lg_encoder *e = nullptr;
    ASSERT_EQ(lg_encoder_create(&e), LG_OK);
    EXPECT_EQ(lg_encoder_start(e, &s), c.status) << lg_encoder_message(e);
    lg_encoder_destroy(e);
  }
}
