// The caller's limit on the size a compressed file may declare: a header above it is refused before
// anything is sized from it, one at it decodes, and no limit leaves the format's own bound.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder_runs.h"
#include "lossy_gray/codec.h"

namespace {

const std::string Too_Many = "< Decoder > file header declares more samples than allowed";

std::vector<unsigned char> Bytes(const std::string &s) { return std::vector<unsigned char>(s.begin(), s.end()); }

TEST(DecodeLimits, HeaderAboveTheLimitIsRefusedBeforeSizing) {
  // Nine bytes declaring 8192 x 8192 x 16: without a limit the decoder would size 4 GiB for it.
  const std::vector<unsigned char> file = Bytes(Header_Only_File(8192, 8192, 16, 10, 1, 0, 0, 500));
  lossy_gray::Decode_Limits limits;
  limits.max_samples = 1u << 20;
  for (auto run : {+[](const std::vector<unsigned char> &f, const lossy_gray::Decode_Limits &l) {
                     lossy_gray::read_header(f.data(), f.size(), l);
                   },
                   +[](const std::vector<unsigned char> &f, const lossy_gray::Decode_Limits &l) {
                     lossy_gray::decode(f.data(), f.size(), 1.0f, l);
                   },
                   +[](const std::vector<unsigned char> &f, const lossy_gray::Decode_Limits &l) {
                     lossy_gray::cut(f.data(), f.size(), 0.5f, l);
                   }}) {
    try {
      run(file, limits);
      ADD_FAILURE() << "accepted";
    } catch (const lossy_gray::Error &e) {
      EXPECT_EQ(std::string(e.what()), Too_Many);
    }
  }
  // The header alone is within the format's bound.
  EXPECT_EQ(lossy_gray::read_header(file.data(), file.size()).width, 8192);
}

TEST(DecodeLimits, AGroupAtTheLimitDecodesOneSampleBelowItIsRefused) {
  lossy_gray::Group g(113, 120, 1);
  for (size_t i = 0; i < g.samples.size(); ++i) g.samples[i] = static_cast<uint16_t>((i * 7) % 251);
  const std::vector<unsigned char> file = lossy_gray::encode(g, 0.2f);
  lossy_gray::Decode_Limits limits;
  limits.max_samples = 113u * 120u * 16u;
  EXPECT_EQ(lossy_gray::decode(file.data(), file.size(), 0.2f, limits).frames.samples.size(), g.samples.size());
  limits.max_samples -= 1;
  EXPECT_THROW(lossy_gray::decode(file.data(), file.size(), 0.2f, limits), lossy_gray::Error);
}

} // namespace
