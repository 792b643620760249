// Console input and diagnostics: the prompt loops fed from a pipe, the "!" stop, end of input, the
// refusal of over-long lines, the exact error reports, and the text helpers reverse and itoa.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exact_text.h"
#include "console.h"
#include "failure.h"
#include "process_runner.h"

using namespace lossy_gray::detail;

namespace {

// Goes to standard error with exit status 0, so the tests treat a stop by the user as a normal
// end, unlike the status 1 of an error.
const std::string Stop_Text = "\n Program terminated by user.\n";
// No newline at the end: two refusals in a row stand directly one after the other on standard
// error.
const std::string Invalid_Data = "Invalid data: please repeat input.";
const std::string Answer_Complaint = "Please answer 'y' for 'yes' or 'n' for 'no'";
const std::string Too_Long = "Input line too long (at most 79 characters): please repeat input.";
const std::string Stdin_Error = Error_Report("line could not be read from < stdin >");

// Runs the prompt driver as a process of its own, because a stop, end of input or an error ends
// the process that asks. The first argument picks the call to drive, a second one is its text, and
// input becomes the driver's standard input.
Process_Result Drive(const std::vector<std::string> &args, const std::string &input) {
  std::vector<std::string> argv{PROMPT_DRIVER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run_Process(argv, input);
}

std::string Repeat(const std::string &s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Output and error text are compared whole but separately, so the order of a prompt relative to a
// complaint is not checked.
void Expect_Run(const Process_Result &r, int status, const std::string &out, const std::string &err) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

// ---- Input_Line ----

TEST(InputLine, ReadsOneLineWithoutItsNewline) {
  Expect_Run(Drive({"line-nocopy", "Name"}, "football\nnext\n"), 0, "\n  Name =? \n=line[football]\n", "");
}

TEST(InputLine, LastLineWithoutNewlineCounts) {
  // End of input after at least one character still gives a line; with no character at all it is
  // the error checked in EndOfInputIsAnError.
  Expect_Run(Drive({"line-nocopy", "Name"}, "last"), 0, "\n  Name =? \n=line[last]\n", "");
}

TEST(InputLine, NoPromptWhenTextIsNull) {
  // Without a prompt the output still starts with a newline, so that newline belongs to the
  // driver's result marker and not to the prompt.
  Expect_Run(Drive({"line-nocopy"}, "abc\n"), 0, "\n=line[abc]\n", "");
}

TEST(InputLine, EmptyLineIsALine) {
  Expect_Run(Drive({"line-nocopy", "Name"}, "\n"), 0, "\n  Name =? \n=line[]\n", "");
}

TEST(InputLine, CopiesToTheDestination) {
  Expect_Run(Drive({"line", "Name"}, "seq 1\n"), 0, "\n  Name =? \n=line[seq 1]\n\n=copy[seq 1]\n", "");
}

TEST(InputLine, CopiesEvenALineThatStopsTheProgram) {
  // The copy shows up but no =line marker does: the destination is filled before the stop is acted
  // on, and the call never returns.
  Expect_Run(Drive({"line", "Name"}, "!stop\n"), 0, "\n  Name =? \n=copy[!stop]\n", Stop_Text);
}

TEST(InputLine, EndOfInputIsAnError) {
  Expect_Run(Drive({"line-nocopy", "Name"}, ""), 1, "\n  Name =? ", Stdin_Error);
}

TEST(InputLine, SeventyNineCharactersAreAccepted) {
  // The longest line allowed; the 80 characters of the next test pin the limit from the other
  // side.
  const std::string l = Repeat("x", 79);
  Expect_Run(Drive({"line", "Name"}, l + "\n"), 0, "\n  Name =? \n=line[" + l + "]\n\n=copy[" + l + "]\n",
             "");
}

TEST(InputLine, OverLongLineIsRefusedAndAskedAgain) {
  // 80 characters: not cut down to a different name, but refused as a whole.
  const std::string out = "\n  Name =? \n  Name =? \n=line[short]\n\n=copy[short]\n";
  Expect_Run(Drive({"line", "Name"}, Repeat("y", 80) + "\nshort\n"), 0, out, Too_Long);
  // 500 characters bring one complaint and one new prompt, so the rest of the line has to be
  // consumed first. A leftover piece would be taken as the next answer instead of "short".
  Expect_Run(Drive({"line", "Name"}, Repeat("abcdefghij", 50) + "\nshort\n"), 0, out, Too_Long);
}

TEST(InputLine, OverLongLineThenEndOfInput) {
  Expect_Run(Drive({"line-nocopy", "Name"}, Repeat("z", 100) + "\n"), 1, "\n  Name =? \n  Name =? ",
             Too_Long + Stdin_Error);
}

TEST(InputLine, OverLongLineStartingWithStopStillStops) {
  // The stop is recognised before the length is judged: one prompt, no complaint, status 0.
  Expect_Run(Drive({"line-nocopy", "Name"}, "!" + Repeat("z", 100) + "\n"), 0, "\n  Name =? ", Stop_Text);
}

// Every prompt loop asks again with its own prompt after an over-long line.
TEST(PromptLoops, OverLongLineRepeatsTheirPrompt) {
  // Ninety nines also begin like a valid number, so the length has to be refused before any
  // conversion.
  const std::string long_line = Repeat("9", 90) + "\n";
  Expect_Run(Drive({"int", "Count"}, long_line + "7\n"), 0, "\n  Count =? \n  Count =? \n=7\n", Too_Long);
  Expect_Run(Drive({"float", "Rate"}, long_line + "0.5\n"), 0, "\n  Rate =? \n  Rate =? \n=0.5\n", Too_Long);
  // The long line starts with y, which alone would mean 1; the result 0 shows that only the second
  // line was used.
  Expect_Run(Drive({"answer", "Save"}, Repeat("y", 90) + "\nn\n"), 0,
             "\n  Save? (y/n) -> \n  Save? (y/n) -> \n=0\n", Too_Long);
}

// ---- Input_Int and Input_Float ----

TEST(InputInt, RetriesUntilANumberAndRepeatsThePrompt) {
  // Text and an empty line are refused, then leading blanks are skipped: three prompts, two
  // complaints.
  Expect_Run(Drive({"int", "Count"}, "abc\n\n  42\n"), 0,
             "\n  Count =? \n  Count =? \n  Count =? \n=42\n", Invalid_Data + Invalid_Data);
}

TEST(InputInt, AcceptedForms) {
  struct Case {
    std::string line;
    int value;
  };
  // A number at the start is enough and what follows it is ignored, so "12abc" gives 12. Leading
  // white space and a sign are accepted.
  for (const Case &c : std::vector<Case>{{"12abc", 12}, {"-7", -7}, {"\t+3", 3}, {"0", 0}, {"2147483647", INT_MAX}}) {
    SCOPED_TRACE(c.line);
    Expect_Run(Drive({"int", "N"}, c.line + "\n"), 0, "\n  N =? \n=" + std::to_string(c.value) + "\n", "");
  }
}

TEST(InputInt, WithoutPromptText) {
  // With no prompt text, a retry leaves its only trace on standard error.
  Expect_Run(Drive({"int"}, "x\n5\n"), 0, "\n=5\n", Invalid_Data);
}

TEST(InputInt, StopAtThePrompt) {
  Expect_Run(Drive({"int", "Count"}, "!\n"), 0, "\n  Count =? ", Stop_Text);
}

TEST(InputInt, EndOfInputInsideTheLoop) {
  // End of input has to leave the loop through the error; counting it as one more invalid answer
  // would repeat the prompt forever.
  Expect_Run(Drive({"int", "Count"}, "abc\n"), 1, "\n  Count =? \n  Count =? ", Invalid_Data + Stdin_Error);
}

TEST(InputFloat, AcceptedForms) {
  struct Case {
    std::string line;
    std::string printed; // %.9g of the float
  };
  // Nine significant digits tell neighbouring floats apart: 0.1 held as a float prints as
  // 0.100000001, whereas a double would print as 0.1.
  for (const Case &c : std::vector<Case>{{"0.1", "0.100000001"},
                                          {"1e-2", "0.00999999978"},
                                          {".5", "0.5"},
                                          {"  -3.25", "-3.25"},
                                          {"4", "4"},
                                          {"2.5bpp", "2.5"}}) {
    SCOPED_TRACE(c.line);
    Expect_Run(Drive({"float", "Rate"}, c.line + "\n"), 0, "\n  Rate =? \n=" + c.printed + "\n", "");
  }
}

TEST(InputFloat, RefusedFormsAreAskedAgain) {
  // A lone point has no digit and is refused like text or an empty line, which makes three
  // complaints and four prompts.
  Expect_Run(Drive({"float", "Rate"}, "abc\n\n.\n0.25\n"), 0,
             "\n  Rate =? \n  Rate =? \n  Rate =? \n  Rate =? \n=0.25\n", Repeat(Invalid_Data, 3));
}

// ---- Input_Answer ----

TEST(InputAnswer, FirstLetterDecides) {
  struct Case {
    std::string line;
    int value;
  };
  for (const Case &c : std::vector<Case>{{"y", 1}, {"yes", 1}, {"n", 0}, {"no thanks", 0}}) {
    SCOPED_TRACE(c.line);
    Expect_Run(Drive({"answer", "Save"}, c.line + "\n"), 0, "\n  Save? (y/n) -> \n=" + std::to_string(c.value) + "\n",
               "");
  }
}

// Unlike the number prompts, this one does not skip leading blanks, so " y" is refused. Four
// refusals and the final n make five prompts.
TEST(InputAnswer, EverythingElseIsAskedAgain) {
  // Upper case, a leading space and an empty line are all refused.
  Expect_Run(Drive({"answer", "Save"}, "No\nY\n y\n\nn\n"), 0,
             Repeat("\n  Save? (y/n) -> ", 5) + "\n=0\n", Repeat(Answer_Complaint, 4));
}

TEST(InputAnswer, StopAndEndOfInput) {
  Expect_Run(Drive({"answer", "Save"}, "!\n"), 0, "\n  Save? (y/n) -> ", Stop_Text);
  Expect_Run(Drive({"answer", "Save"}, "maybe\n"), 1, Repeat("\n  Save? (y/n) -> ", 2),
             Answer_Complaint + Stdin_Error);
}

// ---- Pause, Open_File, Warning ----

TEST(Pause, WaitsForOneLine) {
  Expect_Run(Drive({"pause"}, "anything\n"), 0, "\n  Press ENTER to continue =? \n=paused\n", "");
  Expect_Run(Drive({"pause"}, "!\n"), 0, "\n  Press ENTER to continue =? ", Stop_Text);
}

TEST(OpenFile, AsksUntilTheFileOpens) {
  const std::string dir = Make_Temp_Dir("open_file");
  Write_File(dir + "/present", "x");
  Expect_Run(Drive({"open", "Input file"}, dir + "/absent\n" + dir + "/present\n"), 0,
             "\n  Input file =? \n  Input file =? \n=opened 1\n",
             "Cannot open file: repeat input or enter '!' to stop");
  // The stop also works after a failed attempt, so a user without a valid file name can still
  // leave the loop.
  Expect_Run(Drive({"open", "Input file"}, dir + "/absent\n!\n"), 0, "\n  Input file =? \n  Input file =? ",
             "Cannot open file: repeat input or enter '!' to stop" + Stop_Text);
}

TEST(WarningReport, WaitsForEnter) {
  // The warning goes to standard error and its prompt to standard output; after ENTER the call
  // returns, where an error would end the program.
  Expect_Run(Drive({"warning", "disk is slow"}, "\n"), 0, "\n  Press ENTER to continue =? \n=returned\n",
             "\n\n\a -> Warning: disk is slow");
}

TEST(WarningReport, StopAtItsPrompt) {
  Expect_Run(Drive({"warning", "disk is slow"}, "!\n"), 0, "\n  Press ENTER to continue =? ",
             "\n\n\a -> Warning: disk is slow" + Stop_Text);
}

// ---- Error and Test_Pointer ----

TEST(ErrorReport, ExactTextOnStandardErrorOnly) {
  // The report is spelled out here instead of being built with Error_Report, so a mistake in that
  // helper cannot hide one in the program.
  Expect_Run(Drive({"error", "< Encoder > file already open"}, ""), 1, "",
             "\n\n\a -> Error: < Encoder > file already open\n Execution terminated!\n");
}

TEST(ErrorReport, TestPointerTexts) {
  Expect_Run(Drive({"null-pointer"}, ""), 1, "", "\n\n\a -> Error: insufficient memory.\n Execution terminated!\n");
  // A given origin adds its own line and a blank one before the closing text; a valid pointer,
  // below, prints nothing and returns.
  Expect_Run(Drive({"null-pointer", "LSP"}, ""), 1, "",
             "\n\n\a -> Error: insufficient memory.\nOrigin = LSP\n\n Execution terminated!\n");
  Expect_Run(Drive({"pointer", "LSP"}, ""), 0, "\n=returned\n", "");
}

TEST(ErrorReport, InProcessExitStatus) {
  EXPECT_PROGRAM_EXIT(Error("x"), ::testing::ExitedWithCode(1), Exactly(Error_Report("x")));
}

// ---- reverse and itoa ----

TEST(TextHelpers, Reverse) {
  struct Case {
    std::string in, out;
  };
  // Covers the empty text, odd lengths, where the middle character stays put, and even ones, where
  // every character moves.
  for (const Case &c : std::vector<Case>{{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"abcd", "dcba"}}) {
    std::vector<char> s(c.in.begin(), c.in.end());
    // The vector holds only the characters, and reverse gets no length, so the terminator has to
    // be added for it to find the end.
    s.push_back(0);
    reverse(s.data());
    EXPECT_EQ(std::string(s.data()), c.out);
  }
}

TEST(TextHelpers, Itoa) {
  struct Case {
    int n;
    const char *text;
  };
  // INT_MIN is the special case: its negation does not fit an int, so the digits cannot come from
  // simply working on -n.
  for (const Case &c : std::vector<Case>{{0, "0"},
                                          {7, "7"},
                                          {10, "10"},
                                          {-1, "-1"},
                                          {1234, "1234"},
                                          {-56, "-56"},
                                          {INT_MAX, "2147483647"},
                                          {INT_MIN, "-2147483648"}}) {
    // Exactly enough for the longest result: the 11 characters of "-2147483648" and the
    // terminator.
    char s[12];
    // Filled with a visible character so that a terminator itoa did not write shows up as stray
    // text after the digits, not hidden by a zero already there.
    std::fill(s, s + 12, '#');
    itoa(c.n, s);
    EXPECT_STREQ(s, c.text);
  }
}

} // namespace
