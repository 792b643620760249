// dec3d's command-line forms, prompts and failures, run as a process: usage text, option checks, the
// frame-span stop, when the peak is asked for, the interactive questions, damaged or missing files,
// rates beyond the coded one, closed standard input, and names longer than a console line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "decoder_runs.h"
#include "process_runner.h"
#include "exact_text.h"
#include "sha256.h"

namespace {


const std::string Syn128 = "cmp/syn128_r0.5_s3.cmp";   // 128x128, 1 byte, smoothing 3, frames 5..20
const std::string Deep176 = "cmp/deep176_r0.25_s7.cmp"; // 176x144, 2 bytes, smoothing 7, frames 1..16
const std::string Zero176 = "cmp/zero176_r0_s0.cmp";    // 176x144, 1 byte, coded at rate 0 (10 bytes)

std::string Golden(const std::string &rel) { return Golden_Dir() + "/" + rel; }
std::string Frames_Dir() { return Golden_Dir() + "/frames"; }

// The expected compare text of the golden files, with the banner and timing lines removed.
std::string Golden_Compare(const std::string &name) { return Read_File(Golden("compare/" + name)); }

const std::string Syn128_Save_At_0_1 = "98b2fa5cddf32db07d82c8b52ff56c2afb81f9d449d636c7561a728aafa52da1";

std::vector<std::string> Dir_Entries(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

TEST(Dec3dHeaderFixture, MatchesTheDocumentedHeaderBytes) {
  // 352 x 240, 16 frames, threshold_bits 12, 1 byte, smoothing 0, mean_shift 1, mean 600.
  EXPECT_EQ(Header_Only_File(352, 240, 16, 12, 1, 0, 1, 600),
            std::string("\x6F\x20\x60\xF0\x80\x60\x00\xD3", 8) + std::string(1, '\0'));
}

TEST(Dec3dUsage, OneArgumentOfAnyTextPrintsTheUsageWithoutBanner) {
  const std::string p = DEC3D_PATH;
  const std::string usage =
      "\n* Usage to compare the recovered sequence with the original:\n\n" + p +
      " coded_file  original_sequence_keyword first_f last_f bpp_rate\n"
      "\n* Usage to save the recovered sequence:\n\n" +
      p + " -s  coded_file new_sequence_keyword first_f last_f bpp_rate \n\n";
  for (const std::string arg : {"-u", "anything", ""}) {
    const Process_Result r = Run_Process({DEC3D_PATH, arg});
    EXPECT_EQ(r.status, 0) << arg;
    EXPECT_EQ(r.out, usage) << arg;
    EXPECT_EQ(r.err, "") << arg;
  }
}

TEST(Dec3dOptions, SixArgumentsWithAnOptionOtherThanSOrPAreRefused) {
  for (const std::string option : {"-x", "s", "-", "-S", "p", "--s"}) {
    const Process_Result r =
        Run_Process({DEC3D_PATH, option, Golden(Syn128), "out", "5", "20", "0.1"}, "", Make_Temp_Dir("dec_opt"));
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.out, Dec3d_Banner()) << option;
    EXPECT_EQ(r.err, Error_Report("invalid command-line option")) << option;
  }
}

// Only two characters are examined, so "-save" is the save form; the save form prints no rate line.
TEST(Dec3dOptions, SaveFormReadsOnlyTwoCharactersAndPrintsNoRateLine) {
  const std::string dir = Make_Temp_Dir("dec_save");
  const Process_Result r = Run_Process({DEC3D_PATH, "-save", Golden(Syn128), "out", "5", "20", "0.1"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Sha256_Hex(Saved_Frames(dir, "out", 5, 20)), Syn128_Save_At_0_1);
  EXPECT_EQ(r.out.find("Rate ="), std::string::npos);
  EXPECT_NE(r.out.find("\n  File to be written = outR020\n"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 3), "\n \n") << "ends with the total time and a blank line";
}

// The span test runs as soon as both frame numbers are known, before the (missing) file is opened.
TEST(Dec3dFrameSpan, EveryFormStopsOnASpanOtherThanSixteenFrames) {
  const std::string span = "\n\tError:Total Number of Frames should be 16\n";
  const std::string prompts = "\n  Name of the codefile =? \n  First frame number =? \n  Last frame number =? ";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"missing.cmp", "seq", "1", "15", "0.1"}, "", Dec3d_Banner() + span},
      {{"missing.cmp", "seq", "1", "17", "0.1"}, "", Dec3d_Banner() + span},
      {{"-s", "missing.cmp", "seq", "1", "15", "0.1"}, "", Dec3d_Banner() + span},
      {{"-p", "missing.cmp", "seq", "5", "19", "0.1"}, "", Dec3d_Banner() + span},
      {{}, "missing.cmp\n1\n15\n", Dec3d_Banner() + prompts + span},
      {{"a", "b"}, "missing.cmp\n16\n1\n", Dec3d_Banner() + prompts + span},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {DEC3D_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Process_Result r = Run_Process(argv, c.input, Make_Temp_Dir("dec_span"));
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(r.err, "") << c.input;
  }
}

// Files that cannot be decoded: each ends with its Error after the lines printed so far, writing nothing.
TEST(Dec3dBadFiles, MissingEmptyWrongMarkOrDamagedHeaderIsRefused) {
  const std::string dims_9000 = "\n  Video Dimension = 9000 x 144 x 16 , 1 byte(s)/pixel\n";
  struct Case {
    const char *name;
    std::string bytes; // file contents; "" with missing = true for no file at all
    bool missing;
    std::string out_after_banner;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing", "", true, "", "< Encoder > cannot read from file"},
      {"empty", "", false, "", "invalid < Decoder > file"},
      {"wrong mark", "x" + Header_Only_File(176, 144, 16, 10, 1, 0, 0, 500).substr(1), false, "",
       "invalid < Decoder > file"},
      {"width above 8192", Header_Only_File(9000, 144, 16, 10, 1, 0, 0, 500), false, dims_9000,
       "invalid < Decoder > file header"},
      {"height above 8192", Header_Only_File(176, 8193, 16, 10, 2, 5, 0, 500), false,
       "\n  Video Dimension = 176 x 8193 x 16 , 2 byte(s)/pixel\n  Coded with smoothing factor 5\n",
       "invalid < Decoder > file header"},
      {"15 frames", Header_Only_File(176, 144, 15, 10, 1, 0, 0, 500), false,
       "\n  Video Dimension = 176 x 144 x 15 , 1 byte(s)/pixel\n", "invalid < Decoder > file header"},
      {"17 frames", Header_Only_File(176, 144, 17, 10, 1, 0, 0, 500), false,
       "\n  Video Dimension = 176 x 144 x 17 , 1 byte(s)/pixel\n", "invalid < Decoder > file header"},
      {"0 frames", Header_Only_File(176, 144, 0, 10, 1, 0, 0, 500), false,
       "\n  Video Dimension = 176 x 144 x 0 , 1 byte(s)/pixel\n", "invalid < Decoder > file header"},
      {"width below 64", Header_Only_File(63, 144, 16, 10, 1, 0, 0, 500), false,
       "\n  Video Dimension = 63 x 144 x 16 , 1 byte(s)/pixel\n", "< Image_BW > dimension is too small or negative"},
      {"height below 64", Header_Only_File(176, 0, 16, 10, 1, 0, 0, 500), false,
       "\n  Video Dimension = 176 x 0 x 16 , 1 byte(s)/pixel\n", "< Image_BW > dimension is too small or negative"},
      // A file cut inside its header reads the missing bits as ones: width 16383 is refused.
      {"cut in the header", std::string("o"), false,
       "\n  Video Dimension = 16383 x 16383 x 255 , 2 byte(s)/pixel\n  Coded with smoothing factor 7\n",
       "invalid < Decoder > file header"},
  };
  for (const Case &c : cases) {
    const std::string dir = Make_Temp_Dir("dec_bad");
    if (!c.missing) Write_File(dir + "/in.cmp", c.bytes);
    const Process_Result r = Run_Process({DEC3D_PATH, "-s", "in.cmp", "out", "1", "16", "0.1"}, "", dir);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, Dec3d_Banner() + c.out_after_banner) << c.name;
    EXPECT_EQ(r.err, Error_Report(c.error)) << c.name;
    EXPECT_EQ(Dir_Entries(dir).size(), c.missing ? 0u : 1u) << c.name << ": nothing may be written";
  }
}

// The largest side enc3d writes passes the header check: a header-only 8192 x 64 file decodes at rate 0
// (all coefficients zero) and fails only at the comparison, for want of reference frames.
TEST(Dec3dBadFiles, SideOf8192IsAccepted) {
  const std::string dir = Make_Temp_Dir("dec_8192");
  Write_File(dir + "/in.cmp", Header_Only_File(8192, 64, 16, 0, 1, 0, 0, 0));
  const Process_Result r = Run_Process({DEC3D_PATH, "in.cmp", "none", "1", "16", "0"}, "", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\n  Video Dimension = 8192 x 64 x 16 , 1 byte(s)/pixel\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n  File to be compared: none001\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, Error_Report("< Image_BW > cannot read from file"));
}

TEST(Dec3dRates, RateFarAboveTheCodedOneEndsAtTheEndOfFile) {
  const Process_Result r = Run_Process({DEC3D_PATH, "-s", Golden(Zero176), "out", "1", "16", "1.0"}, "",
                                       Make_Temp_Dir("dec_far"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Error_Report("< Decoder > end of file reached"));
  EXPECT_EQ(r.out.find("File to be written"), std::string::npos);
}

// syn128 is 16384 bytes long and 128 x 128 x 16 gives a rate multiplier of 2^-15: rate (16384 + 11) / 32768
// gives a budget 10 bytes past the end, which the decoder's reads past the end reach normally.
TEST(Dec3dRates, BudgetAFewBytesPastTheEndDecodesNormally) {
  const Process_Result r =
      Run_Process({DEC3D_PATH, Golden(Syn128), "syn128", "5", "20", "0.500335693359375"}, "", Frames_Dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  Rate = 0.500 bits/pixel\n"), std::string::npos) << r.out;
  EXPECT_EQ(Psnr_Values(r.out).size(), 16u);
}

TEST(Dec3dPeak, CompareFormOnTwoByteFileUsesTheDefaultPeakWithoutAsking) {
  const Process_Result r = Run_Process({DEC3D_PATH, Golden(Deep176), "deep176", "1", "16", "0.08"}, "", Frames_Dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Peak value"), std::string::npos);
  EXPECT_EQ(Strip_Banner_And_Timing(r.out), Golden_Compare("deep176_r0.25_s7_at0.08.txt"));
}

TEST(Dec3dPeak, PeakFormOnOneByteFileDoesNotAsk) {
  // Standard input is closed: a question would end the run with status 1.
  const Process_Result r = Run_Process({DEC3D_PATH, "-p", Golden(Syn128), "syn128", "5", "20", "0.5"}, "", Frames_Dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Strip_Banner_And_Timing(r.out), Golden_Compare("syn128_r0.5_s3_at0.5.txt"));
}

// The per-frame MSE lines of the golden 2-byte comparison with every PSNR raised by 20 log10(4095 / 255).
void Expect_Psnr_For_Peak_4095(const std::string &out) {
  const std::string golden = Golden_Compare("deep176_r0.25_s7_at0.08.txt");
  const std::vector<double> expected = Psnr_Values(golden), got = Psnr_Values(out);
  ASSERT_EQ(got.size(), 16u);
  ASSERT_EQ(expected.size(), 16u);
  const double gain = 20 * std::log10(4095.0 / 255.0);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i] + gain, 0.011) << "frame " << i + 1;
  for (size_t at = golden.find("MSE = "); at != std::string::npos; at = golden.find("MSE = ", at + 1)) {
    const std::string mse = golden.substr(at, golden.find(" PSNR", at) - at);
    EXPECT_NE(out.find(mse), std::string::npos) << mse;
  }
}

TEST(Dec3dPeak, PeakFormOnTwoByteFileAsksAfterTheHeaderAndBeforeDecoding) {
  const Process_Result r =
      Run_Process({DEC3D_PATH, "-p", Golden(Deep176), "deep176", "1", "16", "0.08"}, "4095\n", Frames_Dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("\n  Starting Video recovery...\n")),
            Dec3d_Banner() +
                "\n  Video Dimension = 176 x 144 x 16 , 2 byte(s)/pixel\n  Coded with smoothing factor 7\n"
                "\n  Peak value for PSNR computations =? ");
  Expect_Psnr_For_Peak_4095(r.out);
}

TEST(Dec3dPeak, InteractiveOnTwoByteFileAsksThePeakBeforeDecodingAndTheQuestions) {
  const Process_Result r =
      Run_Process({DEC3D_PATH}, Golden(Deep176) + "\n1\n16\n0.08\n4095\ny\ndeep176\nn\n", Frames_Dir());
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t header = r.out.find("  Coded with smoothing factor 7\n");
  const size_t peak = r.out.find("\n  Peak value for PSNR computations =? ");
  const size_t decoding = r.out.find("\n  Starting Video recovery...");
  const size_t question = r.out.find("\n  Recovered sequence will be compared to original? (y/n) -> ");
  ASSERT_NE(question, std::string::npos);
  EXPECT_LT(header, peak);
  EXPECT_LT(peak, decoding);
  EXPECT_LT(decoding, question);
  Expect_Psnr_For_Peak_4095(r.out);
}

TEST(Dec3dInteractive, NoToBothQuestionsComparesAndWritesNothing) {
  const std::string dir = Make_Temp_Dir("dec_nn");
  const Process_Result r = Run_Process({DEC3D_PATH}, Golden(Syn128) + "\n5\n20\n0.1\nn\nn\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Dir_Entries(dir).empty());
  EXPECT_EQ(Strip_Banner_And_Timing(r.out),
            "\n\n"
            "\n  Name of the codefile =? \n  First frame number =? \n  Last frame number =? "
            "\n  Bit rate (bits/pixel) =? "
            "\n  Video Dimension = 128 x 128 x 16 , 1 byte(s)/pixel\n  Coded with smoothing factor 3\n"
            "\n  Starting Video recovery...\n"
            "\n  Starting inverse transformation...\n"
            "\n  Recovered sequence will be compared to original? (y/n) -> "
            "\n  Save reconstructed sequence to disk? (y/n) ->  \n"
            " \n");
  EXPECT_NE(r.out.find("  Total execution time (I/O included) = "), std::string::npos);
}

// Yes to both: the comparison matches the golden text and the saved frames the golden digest. The
// reference frames are copied next to the run so that the typed keyword is short.
TEST(Dec3dInteractive, YesToBothComparesThenSaves) {
  const std::string dir = Make_Temp_Dir("dec_yy");
  for (int f = 5; f <= 20; ++f) {
    const std::string name = "syn128" + std::string(f < 10 ? "00" : "0") + std::to_string(f);
    Write_File(dir + "/" + name, Read_File(Frames_Dir() + "/" + name));
  }
  Write_File(dir + "/in.cmp", Read_File(Golden(Syn128)));
  const Process_Result r = Run_Process({DEC3D_PATH}, "in.cmp\n5\n20\n0.1\nyes\nsyn128\ny\nout\n", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Sha256_Hex(Saved_Frames(dir, "out", 5, 20)), Syn128_Save_At_0_1);
  const std::string text = Strip_Banner_And_Timing(r.out);
  const std::string golden = Golden_Compare("syn128_r0.5_s3_at0.1.txt");
  // From the rate line to the last frame's line, the comparison is the golden one.
  const std::string from_rate = golden.substr(golden.find("\n  Rate ="));
  const std::string compared = from_rate.substr(0, from_rate.find("Frmae 20:"));
  EXPECT_NE(text.find("\n  Keyword of Original Sequence =? " + compared), std::string::npos) << text;
  EXPECT_LT(text.find("Frmae 20:"), text.find("\n  Save reconstructed sequence to disk? (y/n) -> "));
  EXPECT_LT(text.find("\n  Name of the new sequence keyword =? "), text.find("File to be written = outR005"));
}

TEST(Dec3dInteractive, ClosedInputOrStopAtAPrompt) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out_tail; // what standard output ends with
    std::string err;
  };
  const std::string rate_prompt = "\n  Bit rate (bits/pixel) =? ";
  const std::vector<Case> cases = {
      {{}, "", 1, "\n  Name of the codefile =? ", Error_Report("line could not be read from < stdin >")},
      {{}, Golden(Syn128) + "\n5\n20\n", 1, rate_prompt, Error_Report("line could not be read from < stdin >")},
      {{}, Golden(Syn128) + "\n5\n20\n!\n", 0, rate_prompt, "\n Program terminated by user.\n"},
      {{}, Golden(Syn128) + "\n5\n20\n0.1\n", 1, "\n  Recovered sequence will be compared to original? (y/n) -> ",
       Error_Report("line could not be read from < stdin >")},
      {{"-p", Golden(Deep176), "deep176", "1", "16", "0.08"}, "", 1,
       "  Coded with smoothing factor 7\n\n  Peak value for PSNR computations =? ",
       Error_Report("line could not be read from < stdin >")},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {DEC3D_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string dir = Make_Temp_Dir("dec_stdin");
    const Process_Result r = Run_Process(argv, c.input, dir);
    EXPECT_EQ(r.status, c.status) << c.input;
    ASSERT_GE(r.out.size(), c.out_tail.size()) << c.input;
    EXPECT_EQ(r.out.substr(r.out.size() - c.out_tail.size()), c.out_tail) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
    EXPECT_TRUE(Dir_Entries(dir).empty()) << c.input;
  }
}

// Started with no argv[0] (or the empty one the kernel passes instead), the banner names dec3d itself.
TEST(Dec3dInteractive, NoProgramNameStillPrintsTheBanner) {
  const Process_Result r = Run_Process({DEC3D_PATH}, "!\n", Make_Temp_Dir("dec_noname"), /*empty_argv=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("\nPlease read the file `QUARVEL.doc' for instructions.\n"
                        "Use `dec3d -u' for command-line usage information\n\n",
                        0),
            0u)
      << r.out;
}

// Names given as arguments are used as they stand, whatever their length (a console line holds 79).
TEST(Dec3dNames, ArgumentsLongerThanAConsoleLineWork) {
  const std::string dir = Make_Temp_Dir("dec_long");
  const std::string sub = dir + "/" + std::string(120, 'd');
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string cod_file = sub + "/" + std::string(100, 'c') + ".cmp";
  Write_File(cod_file, Read_File(Golden(Syn128)));
  const std::string keyword = std::string(150, 'k');
  const Process_Result r = Run_Process({DEC3D_PATH, "-s", cod_file, keyword, "5", "20", "0.1"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Sha256_Hex(Saved_Frames(dir, keyword, 5, 20)), Syn128_Save_At_0_1);
}

} // namespace
