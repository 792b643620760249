// clip3d with video files through FFmpeg's libraries: the same footage from any container codes to
// the same clip as from a Y4M pipe; decoding to .mkv / .avi gives frames FFmpeg reads back bit for bit;
// %03d.png files are real PNGs that FFmpeg and netpbm read; picture sequences and --fps; the metadata a
// file carries; the pixel formats taken as they are and the ones converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "clip_fixture.h"
#include "ffmpeg_pixels.h"
#include "frame_sink.h"
#include "frame_source.h"
#include "y4m_format.h"
#include "video_file_source.h"
#include "y4m_tags.h"

namespace {

// An empty path means FFmpeg's program is not installed. The tests that run it check this first
// and skip themselves, so the others still run on such a machine.
const std::string &Ffmpeg() { return Ffmpeg_Path(); }

// FFmpeg's test pattern as a Y4M file in this pixel format.
void Make_Footage(const std::string &dir, const std::string &pixels, int width, int height, int frames,
                  const std::string &name) {
  // The source is generated, so no sample video has to be kept with the tests. FFmpeg writes the
  // deeper pixel formats to Y4M only as an unofficial extension, and refuses them without "-strict
  // -1".
  const Process_Result r = Run_Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + std::to_string(width) + "x" +
                                       std::to_string(height) + ":rate=30000/1001", "-frames:v",
                                       std::to_string(frames), "-pix_fmt", pixels, "-strict", "-1", name},
                                      dir);
  // A fatal assertion returns from this helper alone, not from the test that called it, and it
  // compiles only because the helper returns void. The caller carries on after a failure here.
  ASSERT_EQ(r.status, 0) << r.err;
}

// For runs that are expected to succeed. A failure is recorded but does not stop the caller. The
// message reads args[0] and args[1], so pass at least a command and one file name.
void Expect_Clip3d(const std::vector<std::string> &args, const std::string &dir, const std::string &stdin_text = "") {
  const Process_Result r = Run_Clip3d(args, stdin_text, dir);
  EXPECT_EQ(r.status, 0) << args[0] << " " << args[1] << ": " << r.err;
}

// Tells whether a run left an unfinished output behind, recognised by ".part-" anywhere in the
// file name.
bool Has_Temporary(const std::string &dir) {
  // The iterator does not descend into subdirectories, so this sees only leftovers directly beside
  // the outputs.
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().find(".part-") != std::string::npos) return true;
  return false;
}

// ---- The same footage from every container ----

struct Container {
  // FFmpeg picks the container from this name's extension, and the clip coded from it is named
  // after it too, so names must differ within one case.
  const char *file;
  std::vector<std::string> codec; // FFmpeg's output options that make it from the Y4M footage, losslessly
  // Whether the file keeps the chroma siting and colour range the Y4M says, which the clip keeps too;
  // from a file that drops them the clip differs in those alone, and decodes to the same frames.
  bool keeps_metadata = true;
};

// One test parameter: a pixel format for the footage, with the containers and codecs that carry it
// without loss.
struct Footage_Case {
  const char *pixels;
  std::vector<Container> containers;
};

// googletest finds this by argument-dependent lookup and uses it to print the parameter, so it has
// to stay in the same namespace as the type.
std::ostream &operator<<(std::ostream &out, const Footage_Case &c) { return out << c.pixels; }

// This and the next list are copied into footage_cases when the program starts. Dynamic
// initialisation within a source file runs in order of definition, so both must stay above that
// table, or it would copy vectors not yet constructed.
const std::vector<std::string> ffv1 = {"-c:v", "ffv1"};
// Quantiser 0 is lossless at 8 and at 10 bits, both of which are used below. With x264, "-crf 0"
// is lossless only at 8 bits.
const std::vector<std::string> x264_lossless = {"-c:v", "libx264", "-qp", "0"};

// The expected flag is per container and pixel format, not per container: in.mp4 keeps the
// metadata for yuv420p but not for yuv422p10le.
const Footage_Case footage_cases[] = {
    {"yuv420p",
     {{"in.mp4", x264_lossless},
      {"in.mkv", ffv1},
      {"in.avi", ffv1, false},
      {"in.mov", ffv1, false},
      {"in.webm", {"-c:v", "libvpx-vp9", "-lossless", "1"}, false}}},
    {"yuv422p10le", {{"in.mp4", x264_lossless, false}, {"in.mkv", ffv1}}}, // x264 says left siting, no range
    {"yuv444p12le", {{"in.mkv", ffv1}}},
    {"gray16le", {{"in.mkv", ffv1}}},
};

class Same_Footage : public testing::TestWithParam<Footage_Case> {};

// The clip coded from standard input is the reference. Each container is made losslessly from the
// same Y4M file and coded with the same options, so a difference can only come from how the video
// file was read.
TEST_P(Same_Footage, EveryContainerCodesTheClipOfTheY4MPipe) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const Footage_Case &c = GetParam();
  const std::string dir = Make_Temp_Dir("clip3d_same_footage");
  // 34x18 gives 17x9 chroma planes in 4:2:0, and 17x18 in 4:2:2.
  Make_Footage(dir, c.pixels, 34, 18, 20, "in.y4m"); // odd chroma sides, a full group and a short one
  const std::vector<std::string> rate = {"--rate", "1", "--quiet"};
  // Input and output come first and the shared options are appended, so that no run can drift from
  // the others in its settings.
  auto encode = [&](const std::string &in, const std::string &out, const std::string &stdin_text = "") {
    std::vector<std::string> args = {"encode", in, out};
    args.insert(args.end(), rate.begin(), rate.end());
    Expect_Clip3d(args, dir, stdin_text);
  };
  // The input name "-" makes clip3d read standard input, which is given the bytes of the Y4M file
  // here.
  encode("-", "pipe.clip", Read_File(dir + "/in.y4m"));
  const std::string expected = Read_File(dir + "/pipe.clip");
  // Without this check, two runs that both left an empty clip would compare equal and pass.
  ASSERT_FALSE(expected.empty());
  for (const Container &k : c.containers) {
    // FFmpeg applies output options to the file name that follows them, so the codec options go
    // between the input and the output name.
    std::vector<std::string> make = {"-i", "in.y4m"};
    make.insert(make.end(), k.codec.begin(), k.codec.end());
    make.push_back(k.file);
    const Process_Result r = Run_Ffmpeg(make, dir);
    ASSERT_EQ(r.status, 0) << k.file << ": " << r.err;
    // The suffix is added to the full name, giving in.mp4.clip and in.mkv.clip. Replacing the
    // extension would make every container write the same clip.
    const std::string clip = std::string(k.file) + ".clip";
    encode(k.file, clip);
    // Where the metadata survives, the clips must match byte for byte, header included, and there
    // is no need to decode them.
    if (k.keeps_metadata) {
      // Comparing inside EXPECT_TRUE keeps googletest from printing two binary clips when they
      // differ.
      EXPECT_TRUE(Read_File(dir + "/" + clip) == expected) << k.file << " codes another clip than the Y4M pipe";
      continue;
    }
    const Process_Result from_file = Run_Clip3d({"decode", clip, "-", "--quiet"}, "", dir);
    const Process_Result from_pipe = Run_Clip3d({"decode", "pipe.clip", "-", "--quiet"}, "", dir);
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    // The stream header, where siting and range are written, ends at the first newline. Comparing
    // from that newline on leaves the header out and covers every frame marker and sample.
    EXPECT_TRUE(from_file.out.substr(from_file.out.find('\n')) == from_pipe.out.substr(from_pipe.out.find('\n')))
        << k.file << " codes other frames than the Y4M pipe";
  }
}

INSTANTIATE_TEST_SUITE_P(Footage, Same_Footage, testing::ValuesIn(footage_cases));

// ---- Decoded to FFV1 video files ----

struct Layout_Case {
  // The name as it follows the C of a Y4M header, without the depth. "mono" also decides whether
  // the PNG test expects gray or RGB pictures.
  const char *colour_space;
  // Bits per sample. Above 8, raw samples take two bytes each, which the readers below rely on.
  int depth;
  const char *container_pixels; // the pixel format the file must hold: the smallest FFV1 takes
};

std::ostream &operator<<(std::ostream &out, const Layout_Case &c) {
  return out << c.depth << "-bit " << c.colour_space;
}

// 11 and 13 bits have no pixel format of their own here, so the samples sit in the next deeper one
// with their values unchanged: an 11-bit 2047 stays 2047 in gray12le. That is why the test can
// compare them without scaling.
const Layout_Case video_cases[] = {
    {"mono", 8, "gray"},           {"420", 8, "yuv420p"},        {"420", 10, "yuv420p10le"},
    {"444", 16, "yuv444p16le"},    {"mono", 11, "gray12le"},     {"420", 13, "yuv420p14le"},
};

// The decoded Y4M's samples as raw planar bytes (one byte, or two little-endian).
std::string Raw_Samples(const Test_Clip &c) {
  // Frame after frame and plane after plane without padding, the order in which FFmpeg's rawvideo
  // output writes planar formats, so the two can be compared as whole strings.
  std::string raw;
  for (const auto &frame : c.frames)
    for (const auto &plane : frame)
      for (uint16_t v : plane) {
        // Low byte first: a 16-bit sample 0x1234 becomes 34 12.
        raw.push_back(static_cast<char>(v & 0xff));
        if (c.depth > 8) raw.push_back(static_cast<char>(v >> 8));
      }
  return raw;
}

// A 20-frame synthetic clip encoded and decoded to out.y4m; returns the decoded clip.
Test_Clip Encode_And_Decode(const std::string &dir, const char *colour_space, int depth) {
  // The odd sides make 4:2:0 chroma round up: 33x17 has 17x9 chroma planes.
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(33, 17, 20, depth, colour_space)));
  // The tests compare later outputs with the decoded clip, not with this input, so they do not
  // depend on the coding being lossless at this rate.
  Expect_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "0.5", "--quiet"}, dir);
  // Both c.clip and out.y4m stay in the directory for the callers: c.clip is decoded again to
  // other outputs, and the PNG test has FFmpeg convert out.y4m.
  Expect_Clip3d({"decode", "c.clip", "out.y4m", "--quiet"}, dir);
  return Parse_Test_Y4M(Read_File(dir + "/out.y4m"));
}

class Video_Output : public testing::TestWithParam<Layout_Case> {};

// The clip is decoded once to Y4M and again to each video file. The samples FFmpeg reads from the
// file must equal those of the Y4M, which separates errors of the video writer from those of the
// coding.
TEST_P(Video_Output, FfmpegReadsTheDecodedFramesBackBitExactly) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const Layout_Case &c = GetParam();
  const std::string dir = Make_Temp_Dir("clip3d_video_output");
  const Test_Clip decoded = Encode_And_Decode(dir, c.colour_space, c.depth);
  ASSERT_EQ(decoded.frames.size(), 20u);
  for (const char *file : {"out.mkv", "out.avi"}) {
    Expect_Clip3d({"decode", "c.clip", file, "--quiet"}, dir);
    // Read back in the container's own pixel format: any other would be converted and differ.
    const Process_Result r = Run_Ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", c.container_pixels, "back.raw"}, dir);
    ASSERT_EQ(r.status, 0) << file << ": " << r.err;
    EXPECT_TRUE(Read_File(dir + "/back.raw") == Raw_Samples(decoded)) << file << " holds other samples";
    // ffprobe reports what the file itself declares. The sample comparison alone would not show
    // it, since FFmpeg converts to whatever pixel format it is asked for.
    const Process_Result probe = Run_Process({Program_Path("ffprobe"), "-v", "error", "-show_streams", file}, "", dir);
    EXPECT_NE(probe.out.find("codec_name=ffv1"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find(std::string("pix_fmt=") + c.container_pixels), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("r_frame_rate=25/1"), std::string::npos) << probe.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Video_Output, testing::ValuesIn(video_cases));

// ---- Decoded to PNG pictures ----

class Png_Output : public testing::TestWithParam<Layout_Case> {};

// PNG stores 8 or 16 bits per sample, the deeper ones big-endian, and has no YUV. So 10-bit mono
// is read as gray16be, and the 4:2:0 and 4:4:4 clips as RGB.
const Layout_Case png_cases[] = {
    {"mono", 8, "gray"}, {"mono", 10, "gray16be"}, {"mono", 16, "gray16be"}, {"420", 8, "rgb24"}, {"444", 12, "rgb48be"},
};

// PNM bytes (after the header) as samples: one byte, or two big-endian.
std::vector<uint16_t> Pnm_Samples(const std::string &pnm, bool deep) {
  // The header is skipped by fields, not by lines: in "P5\n33 17\n255\n" the loop takes P5, 33, 17
  // and 255 in turn and stops right behind 255.
  size_t at = 0;
  for (int fields = 0; fields < 4; ++fields) { // magic, width, height, maxval, each then one space
    while (at < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[at]))) ++at;
    while (at < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[at]))) ++at;
  }
  // Exactly one whitespace byte ends the header. Skipping more would eat samples, since a sample
  // of 10 or 32 looks like whitespace.
  ++at;
  std::vector<uint16_t> samples;
  // For two-byte samples the bound asks for the second byte as well, so a lone byte at the end is
  // dropped and never read past.
  for (; at + (deep ? 1 : 0) < pnm.size(); at += deep ? 2 : 1) {
    const auto *b = reinterpret_cast<const unsigned char *>(pnm.data()) + at;
    // The bytes are read as unsigned, as a plain char of 0x80 or more could turn negative and
    // spoil the sum. 0x12 0x34 gives 0x1234.
    samples.push_back(static_cast<uint16_t>(deep ? (b[0] << 8) | b[1] : b[0]));
  }
  return samples;
}

TEST_P(Png_Output, RealPngsThatFfmpegAndNetpbmRead) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const Layout_Case &c = GetParam();
  const std::string dir = Make_Temp_Dir("clip3d_png_output");
  const Test_Clip decoded = Encode_And_Decode(dir, c.colour_space, c.depth);
  Expect_Clip3d({"decode", "c.clip", "p%03d.png", "--quiet"}, dir);
  const bool mono = std::string(c.colour_space) == "mono", deep = c.depth > 8;
  ASSERT_EQ(decoded.frames.size(), 20u);
  // Pictures are numbered from 1, so 20 frames must give p001.png to p020.png and no p021.png.
  for (int t = 1; t <= 20; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.png", t);
    // These eight bytes are the PNG signature. A shorter or empty file compares unequal too, so a
    // picture that was not written fails here.
    ASSERT_EQ(Read_File(dir + "/" + name).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << name << " is no PNG";
  }
  EXPECT_TRUE(Read_File(dir + "/p021.png").empty());

  // FFmpeg: every picture in the expected layout; for colour, close to FFmpeg's own conversion.
  Process_Result r = Run_Ffmpeg({"-i", "p%03d.png", "-f", "rawvideo", "-pix_fmt", c.container_pixels, "png.raw"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string raw = Read_File(dir + "/png.raw");
  // Bytes per pixel: 1 for gray, 2 for gray16be, 3 for rgb24 and 6 for rgb48be. The 20 frames of
  // 33x17 are 11220 pixels, so rgb48be must give 67320 bytes.
  const size_t per_sample = (mono ? 1 : 3) * (deep ? 2 : 1);
  EXPECT_EQ(raw.size(), 20u * 33 * 17 * per_sample);
  if (!mono) {
    // The same decoded frames, turned into RGB by FFmpeg instead of clip3d.
    r = Run_Ffmpeg({"-i", "out.y4m", "-f", "rawvideo", "-pix_fmt", c.container_pixels, "y4m.raw"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string theirs = Read_File(dir + "/y4m.raw");
    // This has to stop the test, because the loop below indexes both strings up to the size of the
    // first.
    ASSERT_EQ(theirs.size(), raw.size());
    double difference = 0;
    for (size_t i = 0; i < raw.size(); i += deep ? 2 : 1) // the high byte: an 8-bit view of either depth
      difference += std::abs(static_cast<unsigned char>(raw[i]) - static_cast<unsigned char>(theirs[i]));
    // The mean absolute difference per sample on a scale of 0 to 255. It is a bound and not an
    // equality because two converters may round and interpolate chroma differently.
    EXPECT_LT(difference / static_cast<double>(raw.size() / (deep ? 2 : 1)), 3.0) << "colours far from FFmpeg's";
  }

  // netpbm: the first picture's header, and for gray its samples (deeper ones scaled to 16 bits).
  const std::string pngtopnm = Program_Path("pngtopnm");
  // This check comes last so that the FFmpeg half has already run where netpbm is missing.
  if (pngtopnm.empty()) GTEST_SKIP() << "netpbm is not installed";
  r = Run_Process({pngtopnm, "p001.png"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // P5 is binary gray and P6 binary RGB. The maxval shows whether the picture holds 8 or 16 bits.
  const std::string header = std::string(mono ? "P5" : "P6") + "\n33 17\n" + (deep ? "65535" : "255") + "\n";
  ASSERT_EQ(r.out.compare(0, header.size(), header), 0) << r.out.substr(0, 20);
  if (mono) {
    std::vector<uint16_t> expected = decoded.frames[0][0];
    // Deeper samples are widened by repeating their top bits below, so that full scale stays full
    // scale. At 10 bits 1023 becomes 1023 << 6 = 65472, joined with 1023 >> 4 = 63, which is
    // 65535, and 0 stays 0. At 16 bits the shifts are 0 and 16, which leaves the value alone.
    // 8-bit samples are skipped, as their PNG is 8-bit too.
    for (uint16_t &v : expected)
      if (deep) v = static_cast<uint16_t>((v << (16 - c.depth)) | (v >> (2 * c.depth - 16)));
    EXPECT_EQ(Pnm_Samples(r.out, deep), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Png_Output, testing::ValuesIn(png_cases));

// ---- Picture sequences in, and --fps ----

TEST(Clip3d_Picture_Sequences, PngSequenceCodesLikeItsY4MAndFpsSetsTheRate) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const std::string dir = Make_Temp_Dir("clip3d_picture_sequences");
  // PNG pictures are full range and say so; the clip keeps that, so the Y4M says it too.
  std::string y4m = Y4M_Bytes(Synthetic_Clip(33, 17, 20, 8, "mono"));
  // The tag goes in front of the first newline, which is the end of the stream header. Its leading
  // space separates it from the tag before.
  y4m.insert(y4m.find('\n'), " XCOLORRANGE=FULL");
  Write_File(dir + "/in.y4m", y4m);
  // Here the sequence starts at g000.png, while the PGM test below starts at f001.pgm, so the
  // encoder has to find either beginning.
  Process_Result r = Run_Ffmpeg({"-i", "in.y4m", "-start_number", "0", "g%03d.png"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  Expect_Clip3d({"encode", "g%03d.png", "png.clip", "--rate", "1", "--fps", "30000/1001", "--quiet"}, dir);
  // The Y4M says 25 fps: --fps replaces it, with a note.
  r = Run_Clip3d({"encode", "in.y4m", "y4m.clip", "--rate", "1", "--fps", "30000/1001"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--fps 30000/1001 replaces the input's own 25/1 fps"), std::string::npos) << r.err;
  // Whole files are compared, so the frame rate and the colour range must agree as well as the
  // pictures.
  EXPECT_TRUE(Read_File(dir + "/png.clip") == Read_File(dir + "/y4m.clip"));
  Expect_Clip3d({"decode", "png.clip", "out.y4m", "--quiet"}, dir);
  // The text is 33 characters long, and the length has to be changed along with it. The final
  // space makes sure the Ip tag ends there.
  EXPECT_EQ(Read_File(dir + "/out.y4m").compare(0, 33, "YUV4MPEG2 W33 H17 F30000:1001 Ip "), 0);
}

// PGM needs no FFmpeg program, so this test does not skip itself.
TEST(Clip3d_Picture_Sequences, PgmSequenceComesBackAtTheFpsGiven) {
  const std::string dir = Make_Temp_Dir("clip3d_pgm_fps");
  for (int t = 1; t <= 3; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "/f%03d.pgm", t);
    // 8x4 pixels at one byte each are 32 bytes. The grays 40, 80 and 120 differ per picture and
    // still fit a signed char.
    Write_File(dir + name, "P5\n8 4\n255\n" + std::string(32, static_cast<char>(40 * t)));
  }
  struct Case {
    std::vector<std::string> fps;
    const char *rate_tag;
  };
  // The option is given as two arguments, as one with an equals sign, and not at all, where 25 fps
  // is expected.
  for (const Case &c : {Case{{"--fps", "30000/1001"}, "F30000:1001"}, Case{{"--fps=50"}, "F50:1"}, Case{{}, "F25:1"}}) {
    // Every round writes the same c.clip, hence --force: an existing output is otherwise refused.
    std::vector<std::string> args = {"encode", "f%03d.pgm", "c.clip", "--rate", "1", "--force", "--quiet"};
    args.insert(args.end(), c.fps.begin(), c.fps.end());
    Expect_Clip3d(args, dir);
    const Process_Result r = Run_Clip3d({"decode", "c.clip", "-", "--quiet"}, "", dir);
    // Only the header line is searched, with spaces around the tag, so F50:1 cannot match inside a
    // longer rate such as F50:10.
    EXPECT_NE(r.out.substr(0, r.out.find('\n')).find(std::string(" ") + c.rate_tag + " "), std::string::npos)
        << c.rate_tag << ": " << r.out.substr(0, 60);
  }
}

TEST(Clip3d_Picture_Sequences, RgbPicturesAreConvertedWithANote) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const std::string dir = Make_Temp_Dir("clip3d_rgb_pictures");
  Process_Result r = Run_Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x16", "-frames:v", "3", "-pix_fmt", "rgb24", "c%02d.png"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run_Clip3d({"encode", "c%02d.png", "c.clip", "--rate", "1"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("c%02d.png: converting rgb24 to yuv444p"), std::string::npos) << r.err;
  r = Run_Clip3d({"info", "c.clip"}, "", dir);
  // RGB has a colour for each pixel, so the clip is 4:4:4. No --fps was given, so the rate is 25.
  EXPECT_NE(r.out.find("32x16 8-bit 4:4:4 25/1 fps"), std::string::npos) << r.out;
}

// ---- What fails, and leaves nothing ----

struct Refusal {
  const char *what;
  std::vector<std::string> args;
  // In these cases 1 is a file that cannot be read or must not be overwritten, and 2 is a command
  // line that makes no sense.
  int status;
  std::string message; // must appear on standard error
};

TEST(Clip3d_Video_Refusals, BadInputsOptionsAndOutputNames) {
  const std::string dir = Make_Temp_Dir("clip3d_video_refusals");
  Write_File(dir + "/movie.mp4", "this is no video at all\n");
  Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(16, 8, 3, 8, "mono")));
  // The decode cases need a valid clip, so that what they are refused for is the output name.
  Expect_Clip3d({"encode", "in.y4m", "c.clip", "--rate", "1", "--quiet"}, dir);
  Write_File(dir + "/taken.mkv", "keep me");
  // Every encode case names m.clip as its output, so one check after the loop covers them all.
  // 4294967296 is 2^32, the first value too large for an unsigned 32-bit number.
  const std::vector<Refusal> cases = {
      {"not a video file", {"encode", "movie.mp4", "m.clip", "--rate", "1"}, 1, "movie.mp4: "},
      {"no such file", {"encode", "film.mkv", "m.clip", "--rate", "1"}, 1,
       "film.mkv: no such file (nor raster frames film.mkv001, ...)"},
      {"--fps zero", {"encode", "in.y4m", "m.clip", "--rate", "1", "--fps", "0"}, 2, "--fps '0'"},
      {"--fps zero denominator", {"encode", "in.y4m", "m.clip", "--rate", "1", "--fps", "25/0"}, 2, "--fps '25/0'"},
      {"--fps words", {"encode", "in.y4m", "m.clip", "--rate", "1", "--fps", "fast"}, 2, "--fps 'fast'"},
      {"--fps two slashes", {"encode", "in.y4m", "m.clip", "--rate", "1", "--fps", "1/2/3"}, 2, "--fps '1/2/3'"},
      {"--fps negative", {"encode", "in.y4m", "m.clip", "--rate", "1", "--fps", "-25"}, 2, "--fps '-25'"},
      {"--fps too large", {"encode", "in.y4m", "m.clip", "--rate", "1", "--fps", "4294967296"}, 2, "--fps"},
      {"unknown output kind", {"decode", "c.clip", "out.mp4"}, 2, ".mkv or .avi"},
      {"existing video output", {"decode", "c.clip", "taken.mkv"}, 1, "taken.mkv: exists"},
  };
  for (const Refusal &c : cases) {
    const Process_Result r = Run_Clip3d(c.args, "", dir);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
  // A refused overwrite must leave the old file as it was, not merely report an error.
  EXPECT_EQ(Read_File(dir + "/taken.mkv"), "keep me");
  EXPECT_TRUE(Read_File(dir + "/m.clip").empty());
  EXPECT_FALSE(Has_Temporary(dir));
}

// FFmpeg's own log stays out of clip3d's messages unless --verbose asks for it.
TEST(Clip3d_Video_Refusals, FfmpegLogOnlyWhenVerbose) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const std::string dir = Make_Temp_Dir("clip3d_ffmpeg_log");
  const Process_Result made =
      Run_Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=32x16", "-frames:v", "50", "-c:v", "mpeg4", "whole.mp4"}, dir);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string whole = Read_File(dir + "/whole.mp4");
  Write_File(dir + "/cut.mp4", whole.substr(0, whole.size() / 2)); // its index ("moov") is at the end
  Process_Result r = Run_Clip3d({"encode", "cut.mp4", "c.clip", "--rate", "1"}, "", dir);
  EXPECT_EQ(r.status, 1);
  // Position 0 means that nothing comes before clip3d's own message.
  EXPECT_EQ(r.err.find("clip3d: cut.mp4: cannot open as a video file: "), 0u) << r.err;
  EXPECT_EQ(r.err.find("moov atom"), std::string::npos) << r.err;
  // One newline in all: the message is a single line, and no line of FFmpeg's log slipped in.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  r = Run_Clip3d({"encode", "cut.mp4", "c.clip", "--rate", "1", "--verbose"}, "", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("moov atom not found"), std::string::npos) << r.err;
  // With the log switched on, FFmpeg's lines may come first, so the message is looked for
  // anywhere.
  EXPECT_NE(r.err.find("clip3d: cut.mp4: cannot open as a video file: "), std::string::npos) << r.err;
}

// ---- The module with FFmpeg's parts ----

// A clip3d whose module is missing or broken still codes Y4M; it refuses video files and PNG output
// with the reason, and leaves nothing behind. The module is only loaded when such a file is named.
TEST(Clip3d_Video_Module, WithoutItClip3dRefusesVideoFilesAndCodesTheRest) {
  struct Module_Case {
    const char *what;
    const char *module_bytes; // beside the copied program; null: none there
    const char *reason;       // in the refusal
  };
  // With no module, the message goes on to list the places tried. With a broken one, only the text
  // up to the colon is compared, and the loader's own wording after it is left open.
  const Module_Case cases[] = {
      {"missing", nullptr, "which clip3d cannot load: neither "},
      {"not a shared object", "no machine code here\n", "which clip3d cannot load: "},
  };
  for (const Module_Case &c : cases) {
    const std::string dir = Make_Temp_Dir("clip3d_video_module");
    const std::string program = dir + "/clip3d";
    // The program is copied without its module, so the case alone decides what lies beside it.
    // copy_file throws if the target exists, so each case needs its own directory.
    std::filesystem::copy_file(CLIP3D_PATH, program);
    if (c.module_bytes != nullptr) Write_File(dir + "/clip3d_video_files.so", c.module_bytes);
    Write_File(dir + "/in.y4m", Y4M_Bytes(Synthetic_Clip(16, 8, 3, 8, "mono")));
    Write_File(dir + "/movie.mp4", "not looked at\n");
    // Y4M coding must work without the module. This run also makes the c.clip that the decode runs
    // below need, so a failure ends the test.
    Process_Result r = Run_Process({program, "encode", "in.y4m", "c.clip", "--rate", "1", "--quiet"}, "", dir);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    struct Refused {
      std::vector<std::string> argv;
      std::string named; // the file the message names
    };
    // One run for each use of the module: reading a video file, writing one, and writing PNG
    // pictures.
    const Refused refused[] = {{{program, "encode", "movie.mp4", "m.clip", "--rate", "1"}, "movie.mp4"},
                               {{program, "decode", "c.clip", "out.mkv"}, "out.mkv"},
                               {{program, "decode", "c.clip", "f%d.png"}, "f%d.png"}};
    for (const Refused &run : refused) {
      r = Run_Process(run.argv, "", dir);
      EXPECT_EQ(r.status, 1) << c.what << ": " << run.named;
      EXPECT_NE(r.err.find(run.named + ": video files and PNG pictures are read and written through FFmpeg's "
                                       "libraries, " + c.reason),
                std::string::npos)
          << c.what << ": " << r.err;
      EXPECT_NE(r.err.find("(Y4M, PGM and raster frames work)"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/m.clip"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.mkv"));
    EXPECT_FALSE(Has_Temporary(dir));
  }
}

// ---- What a file says about its pictures ----

TEST(Clip3d_Video_Metadata, CollectedFromTheStream) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const std::string dir = Make_Temp_Dir("clip3d_video_metadata");
  std::string y4m = "YUV4MPEG2 W16 H8 F30000:1001 It A7:9 C420mpeg2 XCOLORRANGE=FULL\n";
  // A 16x8 frame in 4:2:0 has 128 luma bytes and two chroma planes of 8x4, 192 bytes in all.
  for (int t = 0; t < 3; ++t) y4m += "FRAME\n" + std::string(16 * 8 + 2 * 8 * 4, static_cast<char>(100 + t));
  Write_File(dir + "/tagged.y4m", y4m);
  Process_Result r = Run_Ffmpeg({"-i", "tagged.y4m", "-c:v", "ffv1", "tagged.mkv"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The source is opened inside the test itself, not through the clip3d program, so its metadata
  // can be checked before any coding.
  const clip3d::Video_File_Source tagged(dir + "/tagged.mkv");
  EXPECT_EQ(clip3d::Describe(tagged.metadata()), "rate 30000/1001, siting left, range full, aspect 7:9, top field first");
  EXPECT_EQ(clip3d::Describe(tagged.format()), "16x8 8-bit 4:2:0 30000/1001 fps");

  // A picture sequence's rate is the reader's invention, not the files': unknown, and 25 in the format.
  r = Run_Ffmpeg({"-i", "tagged.y4m", "-pix_fmt", "gray", "g%d.png"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const clip3d::Video_File_Source pictures(dir + "/g%d.png", 1);
  // The metadata keeps "unknown" apart from a real 25 fps, while the format always needs a number
  // to work with.
  EXPECT_FALSE(pictures.metadata().has_frame_rate());
  EXPECT_EQ(clip3d::Describe(pictures.format()), "16x8 8-bit mono 25/1 fps");
}

TEST(Clip3d_Video_Metadata, ReadFromY4MTags) {
  // A tag that is malformed or says nothing gives "unknown" instead of an error: A0:0, F0:1 and
  // A:3 all do, and so does a rate of 1234567890 even though it fits 32 bits. The later Ix leaves
  // the interlacing unknown despite the earlier Ip. A header without a C tag counts as 4:2:0 with
  // centred siting.
  const std::pair<const char *, const char *> cases[] = {
      {"YUV4MPEG2 W8 H8 F30000:1001 It A7:9 C420mpeg2 XCOLORRANGE=FULL",
       "rate 30000/1001, siting left, range full, aspect 7:9, top field first"},
      {"YUV4MPEG2 W8 H8", "rate unknown, siting center, range unknown, aspect unknown, unknown"},
      {"YUV4MPEG2 W8 H8 F25:1 Ib A0:0 C420paldv XCOLORRANGE=LIMITED",
       "rate 25/1, siting top-left, range limited, aspect unknown, bottom field first"},
      {"YUV4MPEG2 W8 H8 Im A1:1 C420p10", "rate unknown, siting center, range unknown, aspect 1:1, mixed"},
      {"YUV4MPEG2 W8 H8 Ip C444 F0:1 A:3 Ix", "rate unknown, siting unknown, range unknown, aspect unknown, unknown"},
      {"YUV4MPEG2 W8 H8 Cmono16 F1234567890:1", "rate unknown, siting unknown, range unknown, aspect unknown, unknown"},
  };
  for (const auto &c : cases) EXPECT_EQ(clip3d::Describe(clip3d::Y4M_Header_Metadata(c.first)), c.second) << c.first;
}

// The outputs that can say it write what the metadata knows, and the readers find it again.
TEST(Clip3d_Video_Metadata, WrittenByTheOutputsAndReadBack) {
  clip3d::Video_Format f;
  f.width = 16;
  f.height = 8;
  f.chroma = clip3d::Chroma::c420;
  EXPECT_EQ(clip3d::Y4M_Header(f), "YUV4MPEG2 W16 H8 F25:1 Ip A1:1 C420jpeg\n"); // nothing known: as always
  using clip3d::Chroma_Siting;
  using clip3d::Colour_Range;
  using clip3d::Interlacing;
  // Rate, siting, range, aspect, interlacing.
  const clip3d::Stream_Metadata cases[] = {
      {25, 1, Chroma_Siting::left, Colour_Range::full, 7, 9, Interlacing::top_first, {}, 0, 0, {}},
      {25, 1, Chroma_Siting::top_left, Colour_Range::limited, 16, 15, Interlacing::bottom_first, {}, 0, 0, {}},
      {25, 1, Chroma_Siting::center, Colour_Range::full, 1, 1, Interlacing::progressive, {}, 0, 0, {}},
  };
  const std::string dir = Make_Temp_Dir("clip3d_metadata_outputs");
  for (const clip3d::Stream_Metadata &m : cases)
    for (const char *name : {"m.y4m", "m.mkv"}) {
      const std::string path = dir + "/" + name;
      {
        // The inner block ends the sink's life before the file is opened for reading, so the
        // readers below see a finished file.
        std::unique_ptr<clip3d::Frame_Sink> sink = clip3d::Open_Frame_Sink(path, f, true, m);
        for (int t = 0; t < 2; ++t) sink->write(clip3d::Blank_Frame(f));
        sink->commit();
      }
      const std::unique_ptr<clip3d::Frame_Source> back = clip3d::Open_Frame_Source(path, 1);
      // The descriptions are compared, not the structs, so the test covers just the five
      // properties that the description names.
      EXPECT_EQ(clip3d::Describe(back->metadata()), clip3d::Describe(m)) << name;
    }
}

// ---- Pixel formats taken as they are, converted, and held by FFV1 ----

struct Pixel_Case {
  const char *pixels;
  bool taken;        // already the planes of a clip frame
  const char *layout; // the clip layout: taken, or converted to
  int depth;
};

TEST(Clip3d_Pixel_Formats, TakenOrConvertedToTheNearestLayout) {
  // The target keeps all the chroma of the source. 4:1:1 has full chroma height but a quarter of
  // the width, so 4:2:2 is enough. 4:4:0 has full width and half the height, which only 4:4:4 can
  // hold. Big-endian samples and interleaved chroma (nv12, p010le) need converting though their
  // layout and depth stay. Alpha (ya8, yuva420p) is dropped, and 1-bit monob becomes 8-bit mono.
  const Pixel_Case cases[] = {
      {"yuv420p", true, "4:2:0", 8},       {"yuvj422p", true, "4:2:2", 8},      {"yuv444p16le", true, "4:4:4", 16},
      {"gray10le", true, "mono", 10},      {"yuv420p12le", true, "4:2:0", 12},  {"gray10be", false, "mono", 10},
      {"yuv420p10be", false, "4:2:0", 10}, {"nv12", false, "4:2:0", 8},         {"p010le", false, "4:2:0", 10},
      {"rgb24", false, "4:4:4", 8},        {"rgb48le", false, "4:4:4", 16},     {"gbrp10le", false, "4:4:4", 10},
      {"yuv411p", false, "4:2:2", 8},      {"yuv440p", false, "4:4:4", 8},      {"monob", false, "mono", 8},
      {"ya8", false, "mono", 8},           {"yuva420p", false, "4:2:0", 8},     {"pal8", false, "4:4:4", 8},
  };
  for (const Pixel_Case &c : cases) {
    const AVPixelFormat pixels = av_get_pix_fmt(c.pixels);
    // A misspelt or unsupported name gives AV_PIX_FMT_NONE, which would otherwise be tested as if
    // it were a format.
    ASSERT_NE(pixels, AV_PIX_FMT_NONE) << c.pixels;
    clip3d::Video_Format f;
    const bool taken = clip3d::Takes_Pixel_Format(pixels, &f);
    EXPECT_EQ(taken, c.taken) << c.pixels;
    if (!taken) {
      const AVPixelFormat target = clip3d::Conversion_Target(pixels, &f);
      clip3d::Video_Format check;
      // The target must itself be taken as it is, and describe the same frames that the conversion
      // promised in f.
      EXPECT_TRUE(clip3d::Takes_Pixel_Format(target, &check) && check.same_frames(f)) << c.pixels;
    }
    // By now f is filled by one of the two calls above, so these checks serve both kinds of case.
    EXPECT_STREQ(clip3d::Chroma_Name(f.chroma), c.layout) << c.pixels;
    EXPECT_EQ(f.depth, c.depth) << c.pixels;
  }
}

TEST(Clip3d_Pixel_Formats, FfvOneHoldsEveryDepthInTheSmallestContainer) {
  // The encoder is looked up in the FFmpeg libraries the test links to, so no installed program is
  // needed.
  const AVCodec *ffv1_codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  ASSERT_NE(ffv1_codec, nullptr);
  struct Case {
    clip3d::Chroma chroma;
    int depth;
    const char *expected;
  };
  // The answer depends on the formats the encoder lists for each layout, not on the depth alone:
  // 13 bits go into 14 for 4:2:0 but into 16 for mono.
  const Case cases[] = {{clip3d::Chroma::mono, 8, "gray"},          {clip3d::Chroma::mono, 11, "gray12le"},
                        {clip3d::Chroma::mono, 13, "gray16le"},     {clip3d::Chroma::c420, 13, "yuv420p14le"},
                        {clip3d::Chroma::c422, 8, "yuv422p"},       {clip3d::Chroma::c444, 15, "yuv444p16le"},
                        {clip3d::Chroma::c420, 9, "yuv420p9le"}};
  for (const Case &c : cases) {
    clip3d::Video_Format f;
    f.chroma = c.chroma;
    f.depth = c.depth;
    const AVPixelFormat held = clip3d::Smallest_Holding(ffv1_codec->pix_fmts, f);
    EXPECT_STREQ(av_get_pix_fmt_name(held), c.expected) << clip3d::Chroma_Name(c.chroma) << " " << c.depth;
  }
}

} // namespace
