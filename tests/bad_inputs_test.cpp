// The folder of bad inputs (tests/data/bad): each row of its cases.tsv runs enc3d or dec3d on them and
// must give its message and exit status, and leave the folder as it found it (no output file behind, no
// input changed).
#include <dirent.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exact_text.h"
#include "process_runner.h"
#include "text_split.h"

namespace {

const std::string Bad_Dir = std::string(TEST_DATA_DIR) + "/bad";

// Read_Cases fills this by position from the six tab-separated fields of a row, so the members
// must stay in column order.
struct Bad_Case {
  std::string name, program;
  std::vector<std::string> args;
  int status = 0;
  std::string stream, message;
};

// Messages need escapes because a row is one line split at tabs. After a backslash, n gives a
// newline, t a tab, and another character stands for itself, so two backslashes give one. A lone
// backslash at the end is kept.
std::string Unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

std::vector<Bad_Case> Read_Cases() {
  std::vector<Bad_Case> cases;
  std::ifstream in(Bad_Dir + "/cases.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() != 6) throw std::runtime_error("cases.tsv: six fields expected in: " + line);
    cases.push_back({f[0], f[1], Split(f[2], ' '), std::stoi(f[3]), f[4], Unescape(f[5])});
  }
  return cases;
}

// Every file of dir with its contents.
std::map<std::string, std::string> Snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") files[n] = Read_File(dir + "/" + n);
    }
    closedir(d);
  }
  return files;
}

class BadInputs : public ::testing::TestWithParam<Bad_Case> {};

TEST_P(BadInputs, GiveTheirMessageAndStatusAndLeaveNothingBehind) {
  const Bad_Case &c = GetParam();
  // Each case runs on its own copy, so a program that writes where it should not cannot spoil the
  // source folder for later cases.
  const std::string dir = Make_Temp_Dir("bad_" + c.name);
  for (const auto &file : Snapshot(Bad_Dir))
    if (file.first != "cases.tsv") Write_File(dir + "/" + file.first, file.second);
  const std::map<std::string, std::string> before = Snapshot(dir);
  std::vector<std::string> argv = {c.program == "enc3d" ? ENC3D_PATH : DEC3D_PATH};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const Process_Result r = Run_Process(argv, "", dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  // An error must match the whole of stderr. Otherwise stderr must be empty and the output must
  // end with the message; the size is asserted first because the subtraction would wrap around on
  // shorter output and substr would throw.
  if (c.stream == "err") {
    EXPECT_EQ(r.err, Error_Report(c.message));
  } else {
    EXPECT_EQ(r.err, "");
    ASSERT_GE(r.out.size(), c.message.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message);
  }
  EXPECT_TRUE(Snapshot(dir) == before) << "the folder changed";
}

// The name column becomes part of the test's name, so googletest needs it unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Folder, BadInputs, ::testing::ValuesIn(Read_Cases()),
                         [](const ::testing::TestParamInfo<Bad_Case> &i) { return i.param.name; });

} // namespace
