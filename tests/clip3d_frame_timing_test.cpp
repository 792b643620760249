// A video file's frames and their timing, against FFmpeg itself: clip3d reads the frames `ffmpeg -i FILE
// out.y4m` writes (frames repeated or dropped by their timestamps), or with --fps-mode passthrough the
// decoded frames; the clip keeps the source's timestamps and the decoded .mkv / .avi carry them, so that
// FFmpeg's psnr filter on (source, decode) prints what clip3d report gives, without a time base warning.
// The sources are made here by FFmpeg from real footage (test pattern where it has not been fetched),
// with timestamps rewritten by setpts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "clip_fixture.h"
#include "frame_source.h"
#include "stream_metadata.h"
#include "text_split.h"
#include "video_file_source.h"

namespace {

const std::string &Ffmpeg() { return Ffmpeg_Path(); }

const std::string footage_dir = std::string(TEST_DATA_DIR) + "/../../footage/";

// FFmpeg's input options for the footage: the real clip (36 frames of 320x240 at about 30 fps, with
// sound), else a test pattern of that size and rate with a tone.
std::vector<std::string> Footage_Input() {
  const std::string real = footage_dir + "realshort.mp4";
  if (std::filesystem::exists(real)) return {"-i", real};
  return {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1.2", "-f", "lavfi", "-i",
          "sine=duration=1.2"};
}

// A source made from the footage: its timestamps rewritten by `setpts` (in frames of 1/30 s), FFV1 in
// Matroska; `sound` keeps the audio stream (ffmpeg then repeats a late first frame back to 0).
struct Timing_Case {
  const char *what;
  const char *setpts;
  bool sound;
  std::vector<std::string> extra; // more output options
};

std::ostream &operator<<(std::ostream &out, const Timing_Case &c) { return out << c.what; }

const Timing_Case timing_cases[] = {
    // A gap at frame 10: ffmpeg repeats a frame.
    {"repeated frame", "(N+gte(N\\,10))", true, {}},
    // Dense and sparse stretches and a jitter: frames dropped and repeated; the video alone.
    {"irregular", "(if(lt(N\\,10)\\,N\\,if(lt(N\\,20)\\,10+(N-10)*0.4\\,14+(N-20)*1.5))+0.2*eq(mod(N\\,3)\\,1))", false,
     {}},
    {"29.97 fps", "N*1.001", false, {"-r", "30000/1001"}},
    // The video 3 frames after the sound: ffmpeg repeats the first frame back to the file's start.
    // (A decode holds the video alone, which FFmpeg then reads from its own start.)
    {"late video", "(N+3)", true, {}},
};

std::string Make_Source(const Timing_Case &c, const std::string &dir) {
  std::vector<std::string> args = Footage_Input();
  const std::vector<std::string> rest = {"-vf", std::string("setpts=") + c.setpts + "/(30*TB)", "-fps_mode",
                                         "passthrough", "-c:v", "ffv1"};
  args.insert(args.end(), rest.begin(), rest.end());
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  if (c.sound) args.insert(args.end(), {"-c:a", "flac", "-shortest"});
  else args.push_back("-an");
  args.push_back("source.mkv");
  const Process_Result r = Run_Ffmpeg(args, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return "source.mkv";
}

std::vector<clip3d::Frame> All_Frames(clip3d::Frame_Source &source) {
  std::vector<clip3d::Frame> frames;
  for (clip3d::Frame f = clip3d::Blank_Frame(source.format()); source.next(f);) frames.push_back(f);
  return frames;
}

// Every frame of `ours` is FFmpeg's frame at its place.
void Expect_Same_Frames(const std::vector<clip3d::Frame> &ours, const std::vector<clip3d::Frame> &ffmpegs,
                        const std::string &what) {
  ASSERT_EQ(ours.size(), ffmpegs.size()) << what;
  for (size_t t = 0; t < ours.size(); ++t) EXPECT_TRUE(ours[t].planes == ffmpegs[t].planes) << what << " frame " << t;
}

class Clip3d_Frame_Timing : public testing::TestWithParam<Timing_Case> {};

TEST_P(Clip3d_Frame_Timing, FramesAreTheOnesFfmpegGives) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const std::string dir = Make_Temp_Dir("clip3d_frame_timing");
  const std::string source = dir + "/" + Make_Source(GetParam(), dir);
  for (const char *mode : {"cfr", "passthrough"}) {
    const std::string theirs = std::string(mode) + ".y4m";
    const Process_Result r = Run_Ffmpeg({"-i", source, "-fps_mode", mode, theirs}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto timing = std::string(mode) == "cfr" ? clip3d::Frame_Timing::constant_rate
                                                   : clip3d::Frame_Timing::as_decoded;
    clip3d::Video_File_Source ours(source, 0, timing);
    const std::unique_ptr<clip3d::Frame_Source> ffmpegs = clip3d::Open_Frame_Source(dir + "/" + theirs, 1);
    Expect_Same_Frames(All_Frames(ours), All_Frames(*ffmpegs), mode);
  }
  // Without -fps_mode: what a user gets from `ffmpeg -i FILE out.y4m` (the constant rate).
  ASSERT_EQ(Run_Ffmpeg({"-i", source, "plain.y4m"}, dir).status, 0);
  clip3d::Video_File_Source ours(source);
  const std::unique_ptr<clip3d::Frame_Source> ffmpegs = clip3d::Open_Frame_Source(dir + "/plain.y4m", 1);
  Expect_Same_Frames(All_Frames(ours), All_Frames(*ffmpegs), "default");
}

INSTANTIATE_TEST_SUITE_P(Sources, Clip3d_Frame_Timing, testing::ValuesIn(timing_cases));

// The real footage where it has been fetched: MP4 with sound, and an MPEG-2 program stream starting at 0.54 s.
TEST(Clip3d_Frame_Timing_Real, FootageAsFfmpegGivesIt) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const std::string dir = Make_Temp_Dir("clip3d_frame_timing_real");
  int found = 0;
  for (const char *name : {"realshort.mp4", "cityCC0.mpg"}) {
    const std::string path = footage_dir + name;
    if (!std::filesystem::exists(path)) continue;
    ++found;
    ASSERT_EQ(Run_Ffmpeg({"-i", path, "theirs.y4m"}, dir).status, 0);
    clip3d::Video_File_Source ours(path);
    const std::unique_ptr<clip3d::Frame_Source> ffmpegs = clip3d::Open_Frame_Source(dir + "/theirs.y4m", 1);
    Expect_Same_Frames(All_Frames(ours), All_Frames(*ffmpegs), name);
  }
  if (found == 0) GTEST_SKIP() << "no footage (tools/fetch_footage.sh fetches it)";
}

// ---- The clip keeps the timestamps ----

TEST(Clip3d_Timestamps, KeptAsMetadataPairsAndReadBack) {
  clip3d::Stream_Metadata m;
  m.time_base_num = 1;
  m.time_base_den = 1000;
  m.timestamps = {-33, 0, 40, 80, 120, 121, 400, 440, 480};
  const clip3d::Metadata_Pairs pairs = clip3d::To_Pairs(m);
  const clip3d::Metadata_Pairs expected = {{"time_base", "1/1000"}, {"timestamps", "-33 33 40*3 1 279 40*2"}};
  EXPECT_EQ(pairs, expected);
  const clip3d::Stream_Metadata back = clip3d::From_Pairs(pairs);
  EXPECT_EQ(back.timestamps, m.timestamps);
  EXPECT_EQ(back.time_base_den, 1000u);

  // Irregular steps over many frames: several values, each below the greatest a value holds.
  m.timestamps.clear();
  for (int64_t t = 0, i = 0; i < 40000; ++i) m.timestamps.push_back(t += 1000 + i % 7 * 13);
  const clip3d::Metadata_Pairs long_pairs = clip3d::To_Pairs(m);
  ASSERT_GT(long_pairs.size(), 2u);
  EXPECT_EQ(long_pairs[2].first, "timestamps_2");
  for (const auto &p : long_pairs) EXPECT_LT(p.second.size(), 65536u);
  EXPECT_EQ(clip3d::From_Pairs(long_pairs).timestamps, m.timestamps);

  // Malformed ones are left out (a clip from elsewhere), the rest of the metadata kept.
  for (const char *bad : {"", "x", "0 40*", "0 40*0", "5*2 40", "0 4a"}) {
    const clip3d::Stream_Metadata got =
        clip3d::From_Pairs({{"time_base", "1/1000"}, {"timestamps", bad}, {"color_range", "full"}});
    EXPECT_TRUE(got.timestamps.empty()) << bad;
    EXPECT_EQ(got.range, clip3d::Colour_Range::full) << bad;
  }
  EXPECT_TRUE(clip3d::From_Pairs({{"time_base", "1:0"}, {"timestamps", "0 40"}}).timestamps.empty());

  // A decode at 1/2 of the frame rate takes every other frame's time.
  clip3d::Stream_Metadata every = clip3d::From_Pairs(expected);
  clip3d::Keep_Every(2, &every);
  EXPECT_EQ(every.timestamps, (std::vector<int64_t>{-33, 40, 120, 400, 480}));
}

// ---- FFmpeg's psnr filter on (source, decode) against clip3d report ----

// The report CSV's all-plane PSNR of the mean MSE (FFmpeg's "average").
double Report_Average(const std::string &csv) {
  const std::vector<std::string> lines = Split(csv, '\n');
  if (lines.size() < 2) return -1;
  const std::vector<std::string> names = Split(lines[0], ','), values = Split(lines[1], ',');
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (names[i] == "all_psnr_of_mean_mse") return std::atof(values[i].c_str());
  return -1;
}

// The psnr filter's "average" on (main, reference); its whole log in `log`.
double Ffmpeg_Average(const std::string &main, const std::string &reference, const std::string &dir, std::string *log) {
  const Process_Result r = Run_Process({Ffmpeg(), "-nostdin", "-hide_banner", "-i", main, "-i", reference, "-lavfi",
                                        "psnr", "-f", "null", "-"},
                                       "", dir);
  *log = r.err;
  const size_t at = r.err.find("average:");
  return r.status == 0 && at != std::string::npos ? std::atof(r.err.c_str() + at + 8) : -1;
}

void Expect_Clip3d(const std::vector<std::string> &args, const std::string &dir) {
  const Process_Result r = Run_Clip3d(args, "", dir);
  ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
}

class Clip3d_Timed_Decode : public testing::TestWithParam<Timing_Case> {};

TEST_P(Clip3d_Timed_Decode, PsnrFilterAgreesWithReport) {
  if (Ffmpeg().empty()) GTEST_SKIP() << "FFmpeg is not installed";
  const std::string dir = Make_Temp_Dir("clip3d_timed_decode");
  const std::string source = Make_Source(GetParam(), dir);
  ASSERT_EQ(Run_Ffmpeg({"-i", source, "ffmpeg.y4m"}, dir).status, 0);
  const char rate[] = "0.5";
  // Constant rate (the default): the decodes line up with FFmpeg's own Y4M of the source (a .mkv too,
  // though Matroska's millisecond time base draws FFmpeg's warning). Passthrough: the .mkv carries the
  // source's timestamps and lines up with the source itself.
  const struct {
    const char *mode;
    std::string compared_with;
    std::vector<std::pair<std::string, bool>> outputs; // and whether its time base is the other input's
  } modes[] = {{"cfr", "ffmpeg.y4m", {{"d.y4m", true}, {"d.avi", true}, {"d.mkv", false}}},
               {"passthrough", source, {{"d.mkv", true}}}};
  for (const auto &m : modes) {
    SCOPED_TRACE(m.mode);
    Expect_Clip3d({"encode", source, "c.clip", "--rate", rate, "--fps-mode", m.mode, "--force", "--quiet"}, dir);
    // A Y4M holds no timestamps: a decode of kept ones says where they went.
    const Process_Result y4m = Run_Clip3d({"decode", "c.clip", "e.y4m", "--force"}, "", dir);
    EXPECT_EQ(y4m.err.find("timestamps come back in .mkv alone; e.y4m spaces them evenly") != std::string::npos,
              std::string(m.mode) == "passthrough")
        << y4m.err;
    const Process_Result info = Run_Clip3d({"info", "c.clip"}, "", dir);
    EXPECT_EQ(info.out.find("time_base: 1/1000") != std::string::npos, std::string(m.mode) == "passthrough")
        << info.out;
    Expect_Clip3d({"report", source, "--rates", rate, "--fps-mode", m.mode, "--csv", "r.csv", "--force", "--quiet"},
                  dir);
    const double reported = Report_Average(Read_File(dir + "/r.csv"));
    ASSERT_GT(reported, 20);
    for (const auto &out : m.outputs) {
      Expect_Clip3d({"decode", "c.clip", out.first, "--force", "--quiet"}, dir);
      std::string log;
      EXPECT_NEAR(Ffmpeg_Average(m.compared_with, out.first, dir, &log), reported, 0.01) << out.first << "\n" << log;
      EXPECT_EQ(log.find("not matching timebases") == std::string::npos, out.second) << out.first << "\n" << log;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, Clip3d_Timed_Decode,
                         testing::Values(timing_cases[0], timing_cases[1], timing_cases[2]));

} // namespace
