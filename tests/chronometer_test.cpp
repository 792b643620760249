// Chronometer: the exact texts of display for given numbers of seconds, and the start-twice and
// stop-twice warnings with their ENTER prompt.
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console.h"
#include "failure.h"
#include "process_runner.h"

using namespace lossy_gray::detail;

namespace {

// Display_Seconds writes to a stdio stream, so the text goes through a temporary file. The rewind
// between writing and reading is required on a stream open for both.
std::string Display_Text(float seconds, const char *label) {
  FILE *f = std::tmpfile();
  // No expected text equals this placeholder, so a missing temporary file shows up as a failed
  // comparison.
  if (f == nullptr) return "<no temporary file>";
  Display_Seconds(f, seconds, label);
  std::rewind(f);
  std::string text;
  // The character stays an int until it has been compared with EOF; narrowed first, a byte of 0xFF
  // could pass for the end.
  for (int c = std::getc(f); c != EOF; c = std::getc(f)) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

TEST(ChronometerDisplay, Texts) {
  struct Case {
    float seconds;
    const char *label;
    std::string text;
  };
  // 3661 is 1 x 3600 + 1 x 60 + 1. Once there are hours the minutes are written even when 0, and 0
  // takes the singular. 59.999 stays below a minute, so rounding to two decimals gives 60.00 with
  // no carry. Seconds are padded to five characters.
  const std::vector<Case> cases = {
      {0.5f, " Video compressed in", "  Video compressed in  0.50 seconds.\n"},
      {125.3f, nullptr, "2 minutes, and  5.30 seconds.\n"},
      {3661.0f, nullptr, "1 hour, 1 minute, and  1.00 seconds.\n"},
      {3605.0f, nullptr, "1 hour, 0 minute, and  5.00 seconds.\n"},
      {7200.0f, nullptr, "2 hours, 0 minute, and  0.00 seconds.\n"},
      {60.0f, nullptr, "1 minute, and  0.00 seconds.\n"},
      {59.999f, nullptr, "60.00 seconds.\n"},
      {0.0f, nullptr, " 0.00 seconds.\n"},
      {12.345f, "Total", " Total 12.35 seconds.\n"},
      {7322.5f, "Run", " Run 2 hours, 2 minutes, and  2.50 seconds.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(Display_Text(c.seconds, c.label), c.text);
  }
}

TEST(ChronometerState, FreshAndResetReadZero) {
  Chronometer c;
  EXPECT_EQ(c.read(), 0.0f);
  c.reset();
  EXPECT_EQ(c.read(), 0.0f);
}

// Runs the driver as a separate process, because a warning waits for a line on standard input and
// may end the program.
Process_Result Drive(const std::string &mode, const std::string &input, const std::string &text = "") {
  std::vector<std::string> argv{PROMPT_DRIVER_PATH, mode};
  if (!text.empty()) argv.push_back(text);
  return Run_Process(argv, input);
}

const std::string Enter_Prompt = "\n  Press ENTER to continue =? ";

// The single newline answers one prompt. A second warning would find the input at its end and exit
// with status 1, as WarningWithoutInputEndsTheProgram shows.
TEST(ChronometerWarnings, StartTwiceWarnsOnceAndKeepsRunning) {
  const Process_Result r = Drive("chrono-start-twice", "\n");
  EXPECT_EQ(r.status, 0);
  // The start message is written even when the start is refused; the stop after it does not warn.
  EXPECT_EQ(r.out, "first start\nsecond start\n" + Enter_Prompt + "\n=stopped\n");
  EXPECT_EQ(r.err, "\n\n\a -> Warning: chronometer already on!");
}

TEST(ChronometerWarnings, StopTwiceWarnsOnTheSecondStop) {
  const Process_Result r = Drive("chrono-stop-twice", "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Enter_Prompt + "\n=stopped\n");
  EXPECT_EQ(r.err, "\n\n\a -> Warning: chronometer already off!");
}

// '!' at the prompt ends the program with status 0 before "=stopped" is written, whereas input
// that has run out gives status 1.
TEST(ChronometerWarnings, StopAtTheWarningPrompt) {
  const Process_Result r = Drive("chrono-stop-twice", "!\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Enter_Prompt);
  EXPECT_EQ(r.err, "\n\n\a -> Warning: chronometer already off!\n Program terminated by user.\n");
}

TEST(ChronometerWarnings, WarningWithoutInputEndsTheProgram) {
  const Process_Result r = Drive("chrono-start-twice", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\n\n\a -> Warning: chronometer already on!\n\n\a -> Error: line could not be read from "
                   "< stdin >\n Execution terminated!\n");
}

TEST(ChronometerDisplayRunning, KeepsItRunning) {
  const Process_Result r = Drive("chrono-display-running", "", "Elapsed");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The elapsed time itself varies; its shape does not.
  EXPECT_TRUE(std::regex_match(r.out, std::regex(" Elapsed [ 0-9][0-9]\\.[0-9][0-9] seconds\\.\n\n=stopped\n")))
      << r.out;
}

} // namespace
