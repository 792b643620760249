// enc3d run as a process: usage and banner, the command-line and interactive forms, the frame-span
// test, the report lines, and every failure with its message and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "compressed_layout.h"
#include "exact_text.h"
#include "process_runner.h"
#include "raster_fixture.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

const std::string Enc = ENC3D_PATH;

std::string Banner() {
  return "\nPlease read the file `QUARVEL.doc' for instructions.\nUse `" + Enc +
         " -u' for command-line usage information\n\n";
}

std::string Usage() {
  return "\nUsage 1:\n" + Enc +
         " keyword compressed_file first_frame last_frame byte/pel(1 or 2) bpp_rate [smoothing]\n" +
         "\nExample: " + Enc + " football football.cmp 1 16 1 0.1\n" +
         "Note: Total number of frames should be 16 frames\n" + "\nUsage 2(Interactive Mode):\n" + Enc +
         "\n\n";
}

const std::string Span_Message = "\n\tError:Total Number of Frames should be 16\n";
const std::string User_Stop = "\n Program terminated by user.\n";
const std::string Invalid_Data = "Invalid data: please repeat input.";

const std::vector<std::string> Prompt_Texts = {
    "Keyword of original sequence", "Keyword of compressed file name", "First Frame Number",
    "Last Frame Number",            "Number of bytes per pixel",       "Rate (bits/pixel)",
    "Smoothing (0 = none, 7 = max)"};

std::string Prompt(size_t i) { return "\n  " + Prompt_Texts[i] + " =? "; }

// The first n prompts as printed.
std::string Prompts(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += Prompt(i);
  return s;
}

std::string Regex_Escape(const std::string &s) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string r;
  for (char c : s) {
    if (special.find(c) != std::string::npos) r += '\\';
    r += c;
  }
  return r;
}

// A stage time as the chronometer prints it after its label: optional hours and minutes, then the
// seconds in a field five wide with two decimals.
const std::string Time = R"( (?:\d+ hours?, )?(?:\d+ minutes?, and )?[ \d]\d\.\d\d seconds\.\n)";

// The whole report of a successful run, in order; group 1 is the size, group 2 the rate.
std::regex Report_Pattern(const std::string &before) {
  return std::regex(Regex_Escape(before) + Regex_Escape("\n  Starting image transformation...\n") +
                    "  Image transformed in" + Time +
                    Regex_Escape("\n  Starting computation of maximum magnitudes...\n") +
                    "  Maximum magnitudes computed in" + Time +
                    Regex_Escape("\n  Starting video compression...\n") + "  Video compressed in" + Time +
                    R"(\n  Compressed file size = (\d+) bytes \(( *\d+\.\d{3}) bits/pixel\)\.\n)" +
                    Regex_Escape(" \n  Total execution time (I/O included) =") + Time + " \\n");
}

bool File_Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

Stream_Header Header_Of(const std::string &path) {
  Decoder d;
  Open_File(d, path.c_str());
  const Stream_Header h = Read_Stream_Header(d);
  d.close_file();
  return h;
}

// Checks that `r` is a complete successful run whose report follows `before`, that the reported size is
// the file's length and the rate is that size times 8 / (width height 16).
void Expect_Report(const Process_Result &r, const std::string &before, const std::string &cmp,
                   Image_Coord d, const std::string &err = "") {
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, err);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.out, m, Report_Pattern(before))) << r.out;
  const std::string file = Read_File(cmp);
  EXPECT_EQ(m[1].str(), std::to_string(file.size()));
  char rate[32];
  std::snprintf(rate, sizeof rate, "%6.3Lf",
                static_cast<long double>(Rate_Multiplier(d)) * static_cast<long double>(file.size()));
  EXPECT_EQ(m[2].str(), rate);
}

// Sample sequences shared by the whole suite, written once into one directory:
//   seq 128x128 frames 1-16; late 128x128 frames 5-20; w113 113x128; w112 112x128;
//   gap 128x128 without frame 9; wide8193 / wide8192 / tall8193: a first frame that is a bare header.
class Enc3dCli : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new std::string(Make_Temp_Dir("enc3d_cli"));
    Make("seq", 128, 128, 1);
    Make("late", 128, 128, 1, 5);
    Make("w113", 113, 128, 1);
    Make("w112", 112, 128, 1);
    Make("gap", 128, 128, 1);
    std::remove((*dir + "/gap009").c_str());
    Bare_Header("wide8193", 8193, 128);
    Bare_Header("wide8192", 8192, 128);
    Bare_Header("tall8193", 128, 8193);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  static void Make(const std::string &keyword, int w, int h, int bytes, int first = 1) {
    const Process_Result r = Run_Process({MAKE_SEQUENCE_PATH, keyword, std::to_string(w),
                                          std::to_string(h), std::to_string(bytes),
                                          std::to_string(first)},
                                         "", *dir);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Frame 1 of keyword holds a header and no pixels: reading its pixels would fail.
  static void Bare_Header(const std::string &keyword, int w, int h) {
    Write_File(*dir + "/" + Frame_Name(keyword, 1), Header_Bytes(Standard_Header(w, h, 1, false)));
  }

  // enc3d with these arguments (program name added), run in the sample directory.
  static Process_Result Enc3d(std::vector<std::string> args, const std::string &input = "") {
    args.insert(args.begin(), Enc);
    return Run_Process(args, input, *dir);
  }

  static std::string *dir;
};

std::string *Enc3dCli::dir = nullptr;

TEST_F(Enc3dCli, OneArgumentPrintsUsageOnly) {
  for (const std::string arg : {"-u", "anything", ""}) {
    SCOPED_TRACE(arg);
    const Process_Result r = Enc3d({arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Usage());
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Enc3dCli, SixArgumentsCodeWithoutSmoothing) {
  const std::string cmp = Make_Temp_Dir("enc3d_out") + "/six.cmp";
  Expect_Report(Enc3d({"seq", cmp, "1", "16", "1", "0.5"}), Banner(), cmp, {128, 128, 16});
  const Stream_Header h = Header_Of(cmp);
  EXPECT_EQ(h.dimension.x, 128);
  EXPECT_EQ(h.dimension.y, 128);
  EXPECT_EQ(h.dimension.z, 16);
  EXPECT_EQ(h.pel_bytes, 1);
  EXPECT_EQ(h.smoothing, 0);
  // Coding stopped at the budget of 0.5 bits per pixel: 16383 bytes, plus the termination.
  EXPECT_GE(Read_File(cmp).size(), 16384u);
}

TEST_F(Enc3dCli, SeventhArgumentIsTheSmoothingFactor) {
  const std::string out = Make_Temp_Dir("enc3d_out");
  ASSERT_EQ(Enc3d({"seq", out + "/s0.cmp", "1", "16", "1", "0.5", "0"}).status, 0);
  Expect_Report(Enc3d({"seq", out + "/s5.cmp", "1", "16", "1", "0.5", "5"}), Banner(), out + "/s5.cmp",
                {128, 128, 16});
  EXPECT_EQ(Header_Of(out + "/s5.cmp").smoothing, 5);
  // An explicit 0 is the same as no seventh argument.
  ASSERT_EQ(Enc3d({"seq", out + "/six.cmp", "1", "16", "1", "0.5"}).status, 0);
  EXPECT_TRUE(Read_File(out + "/s0.cmp") == Read_File(out + "/six.cmp"));
  EXPECT_FALSE(Read_File(out + "/s0.cmp") == Read_File(out + "/s5.cmp"));
}

TEST_F(Enc3dCli, FramesFiveToTwentyAreOneGroup) {
  const std::string cmp = Make_Temp_Dir("enc3d_out") + "/late.cmp";
  Expect_Report(Enc3d({"late", cmp, "5", "20", "1", "0.2", "1"}), Banner(), cmp, {128, 128, 16});
}

// The span test comes right after the frame numbers: nothing is opened, the later arguments do not
// matter, and the message goes to standard output with status 1.
TEST_F(Enc3dCli, CommandLineFrameSpanOtherThanSixteen) {
  const std::vector<std::pair<std::string, std::string>> spans = {
      {"1", "15"}, {"0", "16"}, {"1", "17"}, {"16", "1"}, {"-2147483648", "2147483647"}};
  const std::string out = Make_Temp_Dir("enc3d_out");
  for (const auto &s : spans) {
    SCOPED_TRACE(s.first + " " + s.second);
    // The later arguments are no numbers at all: they are never looked at.
    const std::vector<std::string> args = {"nosuch", out + "/x.cmp", s.first, s.second, "9", "zz"};
    const Process_Result r = Enc3d(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner() + Span_Message);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(File_Exists(out + "/x.cmp"));
  }
}

TEST_F(Enc3dCli, OtherArgumentCountsStartTheInteractiveForm) {
  const std::vector<std::vector<std::string>> argument_lists = {
      {}, {"seq", "x.cmp"}, {"seq", "x.cmp", "1", "16", "1"},
      {"seq", "x.cmp", "1", "16", "1", "0.5", "0", "extra"}};
  for (const auto &args : argument_lists) {
    SCOPED_TRACE(args.size());
    // Standard input is closed at once: the first prompt cannot be answered.
    const Process_Result r = Enc3d(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner() + Prompts(1));
    EXPECT_EQ(r.err, Error_Report("line could not be read from < stdin >"));
  }
}

TEST_F(Enc3dCli, InteractiveFormAsksInOrderAndCodesLikeTheCommandLine) {
  const std::string out = Make_Temp_Dir("enc3d_out");
  const Process_Result r =
      Enc3d({}, "seq\n" + out + "/typed.cmp\n1\n16\n1\n0.25\n3\n");
  Expect_Report(r, Banner() + Prompts(7), out + "/typed.cmp", {128, 128, 16});
  ASSERT_EQ(Enc3d({"seq", out + "/args.cmp", "1", "16", "1", "0.25", "3"}).status, 0);
  EXPECT_TRUE(Read_File(out + "/typed.cmp") == Read_File(out + "/args.cmp"));
}

TEST_F(Enc3dCli, InteractiveNumbersAreAskedAgainUntilValid) {
  const std::string out = Make_Temp_Dir("enc3d_out");
  const Process_Result r =
      Enc3d({"a", "b"}, "seq\n" + out + "/o.cmp\none\n1\n16\n1\nfast\n0.25\n\n0\n");
  // Keyword, file, First Frame twice, Last Frame, bytes, Rate twice, Smoothing twice.
  const std::string asked = Prompt(0) + Prompt(1) + Prompt(2) + Prompt(2) + Prompt(3) + Prompt(4) +
                            Prompt(5) + Prompt(5) + Prompt(6) + Prompt(6);
  Expect_Report(r, Banner() + asked, out + "/o.cmp", {128, 128, 16}, Invalid_Data + Invalid_Data + Invalid_Data);
}

// A rate typed at the prompt that is negative, infinite or not a number is asked for again.
TEST_F(Enc3dCli, InteractiveRatesMustBeFiniteAndNotNegative) {
  const std::string out = Make_Temp_Dir("enc3d_out");
  const Process_Result r = Enc3d({}, "seq\n" + out + "/o.cmp\n1\n16\n1\nnan\n-1\ninf\n0.25\n0\n");
  const std::string asked = Prompt(0) + Prompt(1) + Prompt(2) + Prompt(3) + Prompt(4) + Prompt(5) + Prompt(5) +
                            Prompt(5) + Prompt(5) + Prompt(6);
  Expect_Report(r, Banner() + asked, out + "/o.cmp", {128, 128, 16}, Invalid_Data + Invalid_Data + Invalid_Data);
}

// In the interactive form the span message follows the "Last Frame Number" prompt at once.
TEST_F(Enc3dCli, InteractiveFrameSpanEndsRightAfterLastFrame) {
  const Process_Result r = Enc3d({}, "seq\nx.cmp\n3\n4\n1\n0.5\n0\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Banner() + Prompts(4) + Span_Message);
  EXPECT_EQ(r.err, "");
}

TEST_F(Enc3dCli, ExclamationAtAnyPromptStops) {
  const std::vector<std::string> answers = {"seq", "STOPPED.cmp", "1", "16", "1", "0.5", "0"};
  for (size_t at = 0; at < answers.size(); ++at) {
    SCOPED_TRACE(Prompt_Texts[at]);
    std::string input;
    for (size_t i = 0; i < at; ++i) input += answers[i] + "\n";
    input += "!\n";
    const Process_Result r = Enc3d({}, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Banner() + Prompts(at + 1));
    EXPECT_EQ(r.err, User_Stop);
    EXPECT_FALSE(File_Exists(*dir + "/STOPPED.cmp"));
  }
}

// execve may start a program with no argv[0] at all (the kernel may pass an empty one instead); the
// banner then names the program itself.
TEST_F(Enc3dCli, NoProgramNameStillPrintsTheBannerAndPrompts) {
  const Process_Result r = Run_Process({Enc}, "!\n", *dir, /*empty_argv=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nPlease read the file `QUARVEL.doc' for instructions.\n"
                   "Use `enc3d -u' for command-line usage information\n\n" +
                       Prompts(1));
  EXPECT_EQ(r.err, User_Stop);
}

TEST_F(Enc3dCli, InputEndingAtALaterPromptIsAnError) {
  const Process_Result r = Enc3d({}, "seq\nx.cmp\n1\n16\n1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Banner() + Prompts(6));
  EXPECT_EQ(r.err, Error_Report("line could not be read from < stdin >"));
}

// Failures after the parameters: message on standard error, status 1, the stages reached on standard
// output; none of them leaves a compressed file.
TEST_F(Enc3dCli, FailureTable) {
  struct Failure_Case {
    const char *name;
    std::vector<std::string> args; // args[1] is the compressed file
    std::string message;
    const char *last_stage; // last start line printed, or "" when no stage began
  };
  const std::string out = Make_Temp_Dir("enc3d_out");
  const std::string unwritable = out + "/no_such_directory/x.cmp";
  const std::vector<Failure_Case> cases = {
      {"missing frames", {"nosuch", out + "/a.cmp", "1", "16", "1", "0.5"},
       "< Image_BW > cannot read from file", ""},
      {"missing ninth frame", {"gap", out + "/b.cmp", "1", "16", "1", "0.5"},
       "< Image_BW > cannot read from file", ""},
      {"three bytes per pixel", {"seq", out + "/c.cmp", "1", "16", "3", "0.5"},
       "Invalid number of < Image_BW > bytes", ""},
      {"smoothing 8", {"seq", out + "/d.cmp", "1", "16", "1", "0.5", "8"},
       "invalid < Image_BW > smoothing factor", "Starting image transformation..."},
      {"smoothing -1", {"seq", out + "/e.cmp", "1", "16", "1", "0.5", "-1"},
       "invalid < Image_BW > smoothing factor", "Starting image transformation..."},
      {"width 112", {"w112", out + "/f.cmp", "1", "16", "1", "0.5"},
       "< Image_BW > dimension is too small or negative", "Starting computation of maximum magnitudes..."},
      {"width 8193", {"wide8193", out + "/g.cmp", "1", "16", "1", "0.5"}, "Image is too large!", ""},
      {"height 8193", {"tall8193", out + "/h.cmp", "1", "16", "1", "0.5"}, "Image is too large!", ""},
      // 8192 passes the size test; the bare header then has no pixels to read.
      {"width 8192", {"wide8192", out + "/i.cmp", "1", "16", "1", "0.5"},
       "< Image_BW > cannot read from file", ""},
      {"unwritable output", {"seq", unwritable, "1", "16", "1", "0.5"}, "< Decoder > cannot write to file",
       "Starting computation of maximum magnitudes..."},
  };
  for (const Failure_Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Process_Result r = Enc3d(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Error_Report(c.message));
    const std::string last_stage = c.last_stage;
    if (last_stage.empty()) {
      EXPECT_EQ(r.out, Banner());
    } else {
      const size_t at = r.out.rfind("Starting ");
      ASSERT_NE(at, std::string::npos) << r.out;
      EXPECT_EQ(r.out.compare(at, last_stage.size(), last_stage), 0) << r.out;
    }
    EXPECT_FALSE(File_Exists(c.args[1]));
  }
}

TEST_F(Enc3dCli, Width113IsPaddedAndCoded) {
  const std::string cmp = Make_Temp_Dir("enc3d_out") + "/w113.cmp";
  Expect_Report(Enc3d({"w113", cmp, "1", "16", "1", "0.5"}), Banner(), cmp, {113, 128, 16});
  const Stream_Header h = Header_Of(cmp);
  EXPECT_EQ(h.dimension.x, 113);
  EXPECT_EQ(h.dimension.y, 128);
}

// A budget of -1 or below stops coding at the first budget test, after the first node test: the file
// holds the mark, the 59 header bits, that test's symbols and the termination. Any rate of zero or
// below (also text without a number) gives the same file.
TEST_F(Enc3dCli, RateZeroCodesHeaderAndOneNodeTest) {
  const std::string out = Make_Temp_Dir("enc3d_out");
  Expect_Report(Enc3d({"seq", out + "/zero.cmp", "1", "16", "1", "0"}), Banner(), out + "/zero.cmp",
                {128, 128, 16});
  const std::string zero = Read_File(out + "/zero.cmp");
  EXPECT_GE(zero.size(), 10u);
  EXPECT_LE(zero.size(), 12u);
}

// A number that is not wholly a number, or a rate that is negative, infinite or not a number, is refused
// naming the argument, before any file is opened (the keyword names no frames at all).
TEST_F(Enc3dCli, ArgumentsThatAreNotWhollyNumbersAreRefused) {
  struct Case {
    std::vector<std::string> numbers; // first, last, bytes, rate and the optional smoothing
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"abc", "16", "1", "0.5"}, "invalid first_frame \"abc\": a whole number is needed"},
      {{"1", "16x", "1", "0.5"}, "invalid last_frame \"16x\": a whole number is needed"},
      {{"1", "99999999999", "1", "0.5"}, "invalid last_frame \"99999999999\": a whole number is needed"},
      {{"1", "16", "1.0", "0.5"}, "invalid byte/pel \"1.0\": a whole number is needed"},
      {{"1", "16", "1", "abc"}, "invalid bpp_rate \"abc\": a number of at least 0 is needed"},
      {{"1", "16", "1", "0,5"}, "invalid bpp_rate \"0,5\": a number of at least 0 is needed"},
      {{"1", "16", "1", "nan"}, "invalid bpp_rate \"nan\": a number of at least 0 is needed"},
      {{"1", "16", "1", "-1"}, "invalid bpp_rate \"-1\": a number of at least 0 is needed"},
      {{"1", "16", "1", "inf"}, "invalid bpp_rate \"inf\": a number of at least 0 is needed"},
      {{"1", "16", "1", "1e39"}, "invalid bpp_rate \"1e39\": a number of at least 0 is needed"},
      {{"1", "16", "1", ""}, "invalid bpp_rate \"\": a number of at least 0 is needed"},
      {{"1", "16", "1", "0.5", "two"}, "invalid smoothing \"two\": a whole number is needed"},
  };
  const std::string out = Make_Temp_Dir("enc3d_out");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.numbers;
    args.insert(args.begin(), {"nosuch", out + "/x.cmp"});
    const Process_Result r = Enc3d(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner());
    EXPECT_EQ(r.err, Error_Report(c.message));
    EXPECT_FALSE(File_Exists(out + "/x.cmp"));
  }
}

// A budget beyond the 32-bit range is limited to the largest one: every plane is coded and the file
// ends well before that budget.
TEST_F(Enc3dCli, HugeRateCodesEveryPlane) {
  const std::string out = Make_Temp_Dir("enc3d_out");
  Expect_Report(Enc3d({"seq", out + "/all.cmp", "1", "16", "1", "1e30"}), Banner(), out + "/all.cmp",
                {128, 128, 16});
  const std::string all = Read_File(out + "/all.cmp");
  // A rate whose budget still fits gives the same file when every plane fits within it.
  ASSERT_EQ(Enc3d({"seq", out + "/big.cmp", "1", "16", "1", "8000"}).status, 0);
  EXPECT_TRUE(Read_File(out + "/big.cmp") == all);
  EXPECT_LT(all.size(), 8000u * 128 * 128 * 16 / 8);
}

// Keyword and file name are used where they stand: names far beyond one console line work.
TEST_F(Enc3dCli, LongKeywordAndFileName) {
  std::string deep = Make_Temp_Dir("enc3d_long");
  const std::string component(60, 'd');
  for (int i = 0; i < 5; ++i) {
    deep += "/" + component;
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string keyword = deep + "/" + std::string(100, 'k');
  ASSERT_EQ(Run_Process({MAKE_SEQUENCE_PATH, keyword, "128", "128", "1"}, "", *dir).status, 0);
  const std::string cmp = deep + "/" + std::string(200, 'c') + ".cmp";
  ASSERT_GT(keyword.size(), 400u);
  Expect_Report(Enc3d({keyword, cmp, "1", "16", "1", "0.25"}), Banner(), cmp, {128, 128, 16});
  ASSERT_EQ(Enc3d({"seq", deep + "/short.cmp", "1", "16", "1", "0.25"}).status, 0);
  EXPECT_TRUE(Read_File(cmp) == Read_File(deep + "/short.cmp"));
}

} // namespace
