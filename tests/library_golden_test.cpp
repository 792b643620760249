// The library's in-memory calls against the golden files: encoding the golden sequences gives the golden
// compressed files, decoding them from memory gives the golden frames and comparison lines at every
// listed rate, the same frames as decoding from the file, and cutting a file gives the lower-rate file.
#include <gtest/gtest.h>

#define CODING_SIDE dec_side
#include "coding_pipeline.h"
#undef CODING_SIDE

#include <cstdio>
#include <memory>
#include <string>

#include "decoder_runs.h"
#include "golden_cases.h"
#include "raster_sequence.h"
#include "volume.h"
#include "library_fixture.h"
#include "process_runner.h"
#include "sha256.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

std::string Frames_Dir() { return Golden_Dir() + "/frames/"; }

class LibraryGoldenFile : public testing::TestWithParam<Golden_File> {};

TEST_P(LibraryGoldenFile, EncodeInMemoryGivesTheGoldenFile) {
  const Golden_File &g = GetParam();
  const lossy_gray::Group group = Read_Group(Frames_Dir() + g.keyword, g.first, g.bytes);
  EXPECT_EQ(lossy_gray::encode(group, std::stof(g.rate), g.smoothing), Read_Bytes(Golden_Dir() + "/" + g.file));
}

// Cutting the golden file to lower rates gives what encoding at those rates gives; at or above its own
// rate the file comes back unchanged.
TEST_P(LibraryGoldenFile, CutEqualsEncodingAtTheLowerRate) {
  const Golden_File &g = GetParam();
  const lossy_gray::Group group = Read_Group(Frames_Dir() + g.keyword, g.first, g.bytes);
  const Bytes file = Read_Bytes(Golden_Dir() + "/" + g.file);
  const float coded = std::stof(g.rate);
  for (const float fraction : {0.0f, 0.01f, 0.1f, 0.37f, 0.5f, 0.9f, 0.999f}) {
    const float rate = coded * fraction;
    EXPECT_EQ(lossy_gray::cut(file.data(), file.size(), rate), lossy_gray::encode(group, rate, g.smoothing))
        << "rate " << rate;
  }
  EXPECT_EQ(lossy_gray::cut(file.data(), file.size(), coded), file);
  EXPECT_EQ(lossy_gray::cut(file.data(), file.size(), coded * 4), file);
}

INSTANTIATE_TEST_SUITE_P(Files, LibraryGoldenFile, testing::ValuesIn(Golden_Files()),
                         [](const testing::TestParamInfo<Golden_File> &p) { return p.param.keyword; });

// The frame files dec3d -s writes for these frames, concatenated.
std::string Saved_Bytes(const lossy_gray::Group &frames, int first) {
  const std::string dir = Make_Temp_Dir("library_golden");
  std::string all;
  for (int f = 0; f < lossy_gray::group_frames; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "/newR%03d", first + f);
    Write_Raster_Frame((dir + name).c_str(), frames.width, frames.height, frames.pel_bytes, frames.frame(f));
    all += Read_File(dir + name);
  }
  return all;
}

// The lines of dec3d's comparison, from "Rate =" on, as the library's results give them.
std::string Comparison_Text(const lossy_gray::Decoded &d, const lossy_gray::Group &original,
                            const std::string &keyword, int first) {
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "\n  Rate =%6.3f bits/pixel\n ", d.rate());
  text += line;
  const std::vector<lossy_gray::Frame_Quality> q = lossy_gray::compare(d.frames, original, 255.0f);
  for (int f = 0; f < lossy_gray::group_frames; ++f) {
    std::snprintf(line, sizeof line, "\n  File to be compared: %s%03d\n", keyword.c_str(), first + f);
    text += line;
    if (q[f].identical)
      std::snprintf(line, sizeof line, "\n No diffrence encountered in Frame %d\n", first + f);
    else
      std::snprintf(line, sizeof line, "\n  Frmae %d: MSE = %5.2f PSNR = %5.2f dB\n", first + f,
                    static_cast<double>(q[f].mse), q[f].psnr);
    text += line;
  }
  return text;
}

class LibraryGoldenDecode : public testing::TestWithParam<Golden_Decode> {};

TEST_P(LibraryGoldenDecode, DecodeInMemoryGivesTheGoldenFramesAndComparison) {
  const Golden_Decode &g = GetParam();
  const Bytes file = Read_Bytes(Golden_Dir() + "/" + g.file);
  const lossy_gray::Decoded d = lossy_gray::decode(file.data(), file.size(), std::stof(g.rate));
  EXPECT_EQ(Sha256_Hex(Saved_Bytes(d.frames, g.first)), g.frames_sha256);

  const std::string golden = Read_File(Golden_Dir() + "/" + g.compare_text);
  const std::string expected = golden.substr(golden.find("\n  Rate ="));
  const lossy_gray::Group original = Read_Group(Frames_Dir() + g.keyword, g.first, d.header.pel_bytes);
  // The golden text goes on after the comparison lines (the run's closing line), which are matched here.
  const std::string text = Comparison_Text(d, original, g.keyword, g.first);
  EXPECT_EQ(text, expected.substr(0, text.size()));
}

// The decoder reading the file itself (as dec3d does) and reading it from memory agree on every frame.
TEST_P(LibraryGoldenDecode, FileAndMemoryDecodesAgree) {
  const Golden_Decode &g = GetParam();
  const std::string path = Golden_Dir() + "/" + g.file;
  const Bytes file = Read_Bytes(path);
  const lossy_gray::Decoded from_memory = lossy_gray::decode(file.data(), file.size(), std::stof(g.rate));

  auto s = std::make_unique<dec_side::Coding_Session>();
  Open_File(s->data_file, path.c_str());
  dec_side::Read_Header_Fields(*s);
  dec_side::Check_Header(*s, 0);
  dec_side::Decode_Volume(*s, std::stof(g.rate));
  s->data_file.close_file();
  s->image.recover();
  lossy_gray::Group from_file;
  s->image.store(from_file);
  EXPECT_EQ(from_file.samples, from_memory.frames.samples);
  EXPECT_EQ(s->data_file.bytes_used(), from_memory.bytes_used);
}

INSTANTIATE_TEST_SUITE_P(Decodes, LibraryGoldenDecode, testing::ValuesIn(Golden_Decodes()),
                         [](const testing::TestParamInfo<Golden_Decode> &p) { return Golden_Decode_Name(p.param); });

// A prefix of k bytes holds everything a decode needs at the rate whose budget is k - 16: the decoder
// runs at most a few bytes ahead of the budget and tolerates a few more past the end.
TEST(LibraryPrefix, PrefixDecodesAtTheRateWhoseBudgetLiesSixteenBytesBelow) {
  for (const Golden_File &g : Golden_Files()) {
    const Bytes file = Read_Bytes(Golden_Dir() + "/" + g.file);
    const lossy_gray::Header h = lossy_gray::read_header(file.data(), file.size());
    for (const size_t k : {size_t{40}, size_t{100}, file.size() / 3, file.size() / 2, file.size()}) {
      if (k < 40 || k > file.size()) continue;
      const float rate = Rate_For_Budget(static_cast<long>(k) - 16, h.width, h.height);
      const lossy_gray::Decoded whole = lossy_gray::decode(file.data(), file.size(), rate);
      const lossy_gray::Decoded prefix = lossy_gray::decode(file.data(), k, rate);
      EXPECT_EQ(prefix.frames.samples, whole.frames.samples) << g.file << " prefix " << k;
      EXPECT_EQ(prefix.bytes_used, whole.bytes_used) << g.file << " prefix " << k;
    }
  }
}

} // namespace
