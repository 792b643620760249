// enc3d against the golden compressed files: every file listed in files.tsv must be reproduced byte for
// byte from its frames, rate and smoothing factor, and the report must give its size.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "sha256.h"

namespace {

std::string Golden_Path(const std::string &rel) { return std::string(TEST_DATA_DIR) + "/golden/" + rel; }

// One row of files.tsv.
struct Golden_File {
  std::string name; // case column
  std::string keyword;
  std::string first;
  std::string last;
  std::string bytes;
  std::string smoothing;
  std::string rate;
  std::string file;
  long file_bytes = 0;
  std::string sha256;
};

void PrintTo(const Golden_File &g, std::ostream *os) { *os << g.name << " (" << g.file << ")"; }

std::vector<Golden_File> Load_Golden_Files() {
  std::vector<Golden_File> rows;
  std::ifstream in(Golden_Path("files.tsv"));
  std::string line;
  std::getline(in, line); // column names
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream cols(line);
    Golden_File g;
    if (!(cols >> g.name >> g.keyword >> g.first >> g.last >> g.bytes >> g.smoothing >> g.rate >>
          g.file >> g.file_bytes >> g.sha256))
      continue;
    rows.push_back(g);
  }
  return rows;
}

// Where two byte strings first differ, for a message that points at the symbol to look at.
std::string Describe_Difference(const std::string &got, const std::string &want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  std::ostringstream s;
  s << "lengths " << got.size() << " (written) and " << want.size() << " (golden); ";
  if (i == got.size() && i == want.size()) return s.str() + "identical";
  s << "first difference at byte " << i;
  if (i < 8) s << " (inside the header bits: bytes 1 to 7 and the low 3 bits of byte 8)";
  if (i < got.size() && i < want.size())
    s << std::hex << ": 0x" << (static_cast<unsigned>(got[i]) & 0xFF) << " against 0x"
      << (static_cast<unsigned>(want[i]) & 0xFF);
  return s.str();
}

class Enc3dGolden : public ::testing::TestWithParam<Golden_File> {};

TEST_P(Enc3dGolden, ReproducesCompressedFile) {
  const Golden_File &g = GetParam();
  const std::string out = Make_Temp_Dir("golden_enc") + "/" + g.name + ".cmp";
  const Process_Result r = Run_Process(
      {ENC3D_PATH, g.keyword, out, g.first, g.last, g.bytes, g.rate, g.smoothing}, "",
      Golden_Path("frames"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::string written = Read_File(out);
  const std::string golden = Read_File(Golden_Path(g.file));
  ASSERT_EQ(static_cast<long>(golden.size()), g.file_bytes) << "golden copy damaged: " << g.file;
  EXPECT_TRUE(written == golden) << Describe_Difference(written, golden);
  EXPECT_EQ(Sha256_Hex(written), g.sha256);

  const std::string size_line =
      "\n  Compressed file size = " + std::to_string(g.file_bytes) + " bytes (";
  EXPECT_NE(r.out.find(size_line), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(FilesTsv, Enc3dGolden, ::testing::ValuesIn(Load_Golden_Files()),
                         [](const ::testing::TestParamInfo<Golden_File> &row) {
                           std::string n = row.param.name;
                           for (char &c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// Guards the table itself: an empty or unreadable table would make the suite pass vacuously.
TEST(Enc3dGoldenTable, ListsEveryGoldenFile) { EXPECT_EQ(Load_Golden_Files().size(), 8u); }

} // namespace
