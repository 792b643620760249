// dec3d against the golden decodings: the frames that the save form writes and the text that the compare
// form prints must match, byte for byte, what an independent implementation of the format produced.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "decoder_runs.h"
#include "process_runner.h"
#include "sha256.h"

namespace {

struct Golden_Decode {
  std::string file;          // compressed file, relative to the golden directory
  std::string rate;          // decoding rate as written on the command line
  std::string frames_sha256; // of the saved frames, concatenated in frame order
  std::string compare_text;  // expected compare output, relative to the golden directory
  std::string keyword;       // original sequence of the file
  int first = 0;
  int last = 0;
};

// Short names in the test listing instead of the bytes of the record.
void PrintTo(const Golden_Decode &g, std::ostream *os) { *os << g.file << " at " << g.rate; }

std::vector<std::vector<std::string>> Read_Tsv(const std::string &path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line); // column names
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::vector<Golden_Decode> Load_Cases() {
  // files.tsv: case keyword first last bytes smoothing coded_rate file file_bytes file_sha256
  std::map<std::string, std::vector<std::string>> by_file;
  for (const auto &row : Read_Tsv(Golden_Dir() + "/files.tsv"))
    if (row.size() >= 8) by_file[row[7]] = row;
  std::vector<Golden_Decode> cases;
  // decodes.tsv: file decode_rate saved_frames_sha256 compare_output
  for (const auto &row : Read_Tsv(Golden_Dir() + "/decodes.tsv")) {
    if (row.size() < 4 || by_file.count(row[0]) == 0) continue;
    const auto &f = by_file[row[0]];
    cases.push_back({row[0], row[1], row[2], row[3], f[1], std::stoi(f[2]), std::stoi(f[3])});
  }
  return cases;
}

std::string Case_Name(const testing::TestParamInfo<Golden_Decode> &info) {
  std::string name = info.param.compare_text.substr(info.param.compare_text.rfind('/') + 1);
  name = name.substr(0, name.rfind(".txt"));
  for (char &c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class Dec3dGolden : public testing::TestWithParam<Golden_Decode> {};

TEST_P(Dec3dGolden, SaveFormWritesTheGoldenFrames) {
  const Golden_Decode &g = GetParam();
  const std::string dir = Make_Temp_Dir("dec_golden_save");
  const Process_Result r = Run_Process({DEC3D_PATH, "-s", Golden_Dir() + "/" + g.file, "new",
                                        std::to_string(g.first), std::to_string(g.last), g.rate},
                                       "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string frames = Saved_Frames(dir, "new", g.first, g.last);
  ASSERT_FALSE(frames.empty()) << "a frame was not written";
  EXPECT_EQ(Sha256_Hex(frames), g.frames_sha256);
}

// Standard input is closed: a 2-byte file in the compare form must not ask for a peak.
TEST_P(Dec3dGolden, CompareFormPrintsTheGoldenText) {
  const Golden_Decode &g = GetParam();
  const Process_Result r = Run_Process({DEC3D_PATH, Golden_Dir() + "/" + g.file, g.keyword,
                                        std::to_string(g.first), std::to_string(g.last), g.rate},
                                       "", Golden_Dir() + "/frames");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Strip_Banner_And_Timing(r.out), Read_File(Golden_Dir() + "/" + g.compare_text));
}

INSTANTIATE_TEST_SUITE_P(Decodes, Dec3dGolden, testing::ValuesIn(Load_Cases()), Case_Name);

// The digest the golden comparison rests on, checked on the standard test messages (lengths that end
// inside the first block, exactly fill the padding room, and span many blocks).
TEST(Sha256, StandardMessages) {
  EXPECT_EQ(Sha256_Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256_Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256_Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256_Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

} // namespace
