// Runs of enc3d and dec3d that fail or are refused: a failed run leaves none of the files it created,
// an output that is one of the run's inputs is refused before anything is written, standard output that
// cannot be written fails the run, and dec3d's numbers must be wholly numbers.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder_runs.h"
#include "exact_text.h"
#include "process_runner.h"

namespace {

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// One group of 128x128 frames k001..k016 and its file k.cmp at 0.5 bit per pixel, shared by the suite.
class FailedRuns : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new std::string(Make_Temp_Dir("failed_runs"));
    ASSERT_EQ(Make_Sample(*dir, "k", 128, 128, 1).status, 0);
    ASSERT_EQ(Encode(*dir, "k", "k.cmp", 1, 1, "0.5", 0).status, 0);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // A fresh directory holding copies of the frames and of k.cmp.
  static std::string Work_Dir() {
    const std::string w = Make_Temp_Dir("failed_run");
    for (int f = 1; f <= 16; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, "k%03d", f);
      Write_File(w + "/" + name, Read_File(*dir + "/" + name));
    }
    Write_File(w + "/k.cmp", Read_File(*dir + "/k.cmp"));
    return w;
  }
  // The program run through the shell in dir, with `shell` before it (limits, redirections).
  static Process_Result Shell(const std::string &dir_, const std::string &shell) {
    return Run_Process({"/bin/sh", "-c", shell}, "", dir_);
  }
  static std::string *dir;
};
std::string *FailedRuns::dir = nullptr;

TEST_F(FailedRuns, Enc3dStoppedByAFullDiskLeavesNoFile) {
  const std::string w = Work_Dir();
  // Files may grow to 2 KiB; the signal is ignored so that the write fails instead.
  const Process_Result r =
      Shell(w, std::string("trap '' XFSZ; ulimit -f 4; exec ") + ENC3D_PATH + " k cut.cmp 1 16 1 4");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Error_Report("< Decoder > cannot write to file"));
  EXPECT_FALSE(Exists(w + "/cut.cmp"));
}

TEST_F(FailedRuns, Dec3dSaveThatFailsPartWayRemovesTheFramesWritten) {
  const std::string w = Work_Dir();
  ASSERT_EQ(mkdir((w + "/oR005").c_str(), 0755), 0); // frame 5 cannot be created
  const Process_Result r = Run_Process({DEC3D_PATH, "-s", "k.cmp", "o", "1", "16", "0.5"}, "", w);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("write_ras: can't open oR005 for writing\n"), std::string::npos) << r.out;
  for (const char *name : {"oR001", "oR002", "oR003", "oR004", "oR006"}) EXPECT_FALSE(Exists(w + "/" + name)) << name;
  EXPECT_TRUE(Exists(w + "/oR005")) << "what the run did not create stays";
}

TEST_F(FailedRuns, OutputsThatAreInputsAreRefusedBeforeWriting) {
  struct Case {
    std::vector<std::string> argv;
    std::string input; // the file that must stay as it was
    std::string message;
  };
  const std::vector<Case> cases = {
      {{ENC3D_PATH, "k", "k001", "1", "16", "1", "0.2"}, "k001", "output k001 is one of this run's input files"},
      {{ENC3D_PATH, "k", "./k016", "1", "16", "1", "0.2"}, "k016", "output ./k016 is one of this run's input files"},
      {{DEC3D_PATH, "-s", "oR003", "o", "1", "16", "0.2"}, "oR003", "output oR003 is one of this run's input files"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    const std::string w = Work_Dir();
    Write_File(w + "/oR003", Read_File(w + "/k.cmp"));
    const std::string before = Read_File(w + "/" + c.input);
    const Process_Result r = Run_Process(c.argv, "", w);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, Error_Report(c.message));
    EXPECT_TRUE(Read_File(w + "/" + c.input) == before);
    EXPECT_FALSE(Exists(w + "/oR001"));
  }
}

TEST_F(FailedRuns, StandardOutputThatCannotBeWrittenFailsTheRun) {
  if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string w = Work_Dir();
  const std::string report = Error_Report("< stdout > cannot be written");
  const std::vector<std::string> commands = {
      std::string(DEC3D_PATH) + " k.cmp k 1 16 0.2", std::string(DEC3D_PATH) + " -u",
      std::string(ENC3D_PATH) + " k full.cmp 1 16 1 0.2", std::string(ENC3D_PATH) + " k full.cmp 1 15 1 0.2"};
  for (const std::string &command : commands) {
    SCOPED_TRACE(command);
    const Process_Result r = Shell(w, "exec " + command + " >/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, report);
  }
  EXPECT_FALSE(Exists(w + "/full.cmp"));
}

TEST_F(FailedRuns, Dec3dNumbersThatAreNotWhollyNumbersAreRefusedBeforeOpening) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-s", "missing.cmp", "o", "1", "16", "abc"}, "invalid bpp_rate \"abc\": a number of at least 0 is needed"},
      {{"-s", "missing.cmp", "o", "1", "16", "-1"}, "invalid bpp_rate \"-1\": a number of at least 0 is needed"},
      {{"missing.cmp", "k", "1", "16", "nan"}, "invalid bpp_rate \"nan\": a number of at least 0 is needed"},
      {{"-p", "missing.cmp", "k", "1x", "16", "0.2"}, "invalid first_f \"1x\": a whole number is needed"},
      {{"missing.cmp", "k", "1", " ", "0.2"}, "invalid last_f \" \": a whole number is needed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> argv = {DEC3D_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Process_Result r = Run_Process(argv, "", Make_Temp_Dir("dec_numbers"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Dec3d_Banner());
    EXPECT_EQ(r.err, Error_Report(c.message));
  }
}

} // namespace
