// The fast kernels against their plain twins, bit for bit: whole encodes and decodes (compressed bytes,
// bytes fetched, every coefficient, written pixels, error sums) on every golden case and on random
// groups of random size, depth, rate and smoothing; the pixel rounding and the arithmetic decoder's
// kernels on their own, on tables of edge values and on long random streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "coding_both_sides.h"
#include "compressed_layout.h"
#include "decoder_runs.h"
#include "sequence_compare.h"

namespace {

typedef std::vector<unsigned char> Bytes;
const Kernels Both[2] = {Kernels::fast, Kernels::plain};

Bytes Encode_With(const lossy_gray::Group &g, float rate, int smoothing, Kernels k) {
  auto s = std::make_unique<enc_side::Coding_Session>();
  s->kernels = k;
  return enc_side::Encode_Group(*s, g, rate, smoothing);
}

// Everything a decode produces that the kernels could change.
struct Decode_Result {
  long bytes_used = 0;
  std::vector<uint32_t> coefficients; // the decoded volume's bits, before the inverse transform
  lossy_gray::Group frames;           // written pixels, stored with the same kernels
};

Decode_Result Decode_With(const Bytes &file, float rate, Kernels k) {
  auto s = std::make_unique<dec_side::Coding_Session>();
  s->kernels = k;
  s->data_file.open_memory(file.data(), file.size());
  dec_side::Read_Header_Fields(*s);
  dec_side::Check_Header(*s, 0);
  s->byte_budget = Byte_Budget(rate, s->rate_mult);
  dec_side::Size_Volume(*s, 1, 16);
  s->Process_Image();
  Decode_Result r;
  r.bytes_used = s->data_file.bytes_used();
  if (s->data_file.end_of_file() == 0) s->data_file.close_file();
  const Image_Coord p = s->image.pyramid_dim();
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) {
        uint32_t bits;
        std::memcpy(&bits, &s->image(x, y, z), 4);
        r.coefficients.push_back(bits);
      }
  s->image.recover();
  s->image.store(r.frames, k);
  return r;
}

void Expect_Same_Decodes(const Bytes &file, float rate) {
  const Decode_Result fast = Decode_With(file, rate, Kernels::fast);
  const Decode_Result plain = Decode_With(file, rate, Kernels::plain);
  EXPECT_EQ(fast.bytes_used, plain.bytes_used);
  EXPECT_TRUE(fast.coefficients == plain.coefficients) << "decoded coefficients differ";
  EXPECT_TRUE(fast.frames.samples == plain.frames.samples) << "written pixels differ";
}

void Expect_Same_Error_Sums(const lossy_gray::Group &a, const lossy_gray::Group &b) {
  const size_t pixels = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
  for (int n = 0; n < lossy_gray::group_frames; ++n) {
    const float fast = Frame_MSE(a.frame(n), b.frame(n), pixels);
    const float plain = Frame_MSE_Plain(a.frame(n), b.frame(n), pixels);
    EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << "frame " << n << ": " << fast << " vs " << plain;
  }
}

// ---- Golden cases ----

std::vector<std::vector<std::string>> Rows(const std::string &name) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(Golden_Dir() + "/" + name);
  std::string line;
  std::getline(in, line); // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    if (cells.size() >= 8) rows.push_back(cells);
  }
  return rows;
}

Bytes File_Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

lossy_gray::Group Golden_Frames(const std::string &keyword, int first, int bytes) {
  lossy_gray::Group g;
  char name[File_Name_Size];
  for (int n = 0; n < lossy_gray::group_frames; ++n) {
    Frame_File_Name(name, (Golden_Dir() + "/frames/" + keyword).c_str(), "", first + n);
    FILE *f = std::fopen(name, "rb");
    if (f == nullptr) throw std::runtime_error(std::string("missing ") + name);
    rasterfile h;
    Image_BW::read_header(f, &h);
    Image_BW::load_colormap(f, &h);
    if (n == 0) g = lossy_gray::Group(h.ras_width, h.ras_height, bytes);
    Read_Raster_Pixels(f, g.width, g.height, bytes, g.frame(n));
  }
  return g;
}

TEST(GoldenTwins, EncodesAlike) {
  const auto rows = Rows("files.tsv");
  ASSERT_FALSE(rows.empty());
  for (const auto &row : rows) {
    SCOPED_TRACE(row[0]);
    const lossy_gray::Group g = Golden_Frames(row[1], std::stoi(row[2]), std::stoi(row[4]));
    const float rate = std::stof(row[6]);
    const int smoothing = std::stoi(row[5]);
    const Bytes fast = Encode_With(g, rate, smoothing, Kernels::fast);
    EXPECT_TRUE(fast == Encode_With(g, rate, smoothing, Kernels::plain));
    EXPECT_TRUE(fast == File_Bytes(Golden_Dir() + "/" + row[7]));
  }
}

TEST(GoldenTwins, DecodesAndComparesAlike) {
  std::map<std::string, std::vector<std::string>> coded;
  for (const auto &row : Rows("files.tsv")) coded[row[7]] = row;
  std::ifstream in(Golden_Dir() + "/decodes.tsv");
  std::string line;
  std::getline(in, line);
  int cases = 0;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string file, rate;
    if (!std::getline(s, file, '\t') || !std::getline(s, rate, '\t') || coded.count(file) == 0) continue;
    SCOPED_TRACE(file + " at " + rate);
    const Bytes bytes = File_Bytes(Golden_Dir() + "/" + file);
    Expect_Same_Decodes(bytes, std::stof(rate));
    const auto &row = coded[file];
    const lossy_gray::Group original = Golden_Frames(row[1], std::stoi(row[2]), std::stoi(row[4]));
    Expect_Same_Error_Sums(Decode_With(bytes, std::stof(rate), Kernels::fast).frames, original);
    ++cases;
  }
  EXPECT_GT(cases, 0);
}

// ---- Random groups ----

// A group with smooth structure, edges and noise, so that every bit-plane carries signal.
lossy_gray::Group Random_Group(std::mt19937 &rng, int width, int height, int bytes) {
  lossy_gray::Group g(width, height, bytes);
  const int top = bytes == 2 ? 65535 : 255;
  std::uniform_real_distribution<double> phase(0, 6.28);
  const double a = phase(rng), b = phase(rng);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int n = 0; n < lossy_gray::group_frames; ++n)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double v = 0.5 + 0.3 * std::sin(0.07 * x + a + 0.2 * n) * std::cos(0.05 * y + b) +
                         ((x / 9 + y / 7 + n) % 5 == 0 ? 0.15 : 0.0);
        const int p = static_cast<int>(v * top) + noise(rng) * (top / 255);
        g.at(n, y, x) = static_cast<uint16_t>(std::min(top, std::max(0, p)));
      }
  return g;
}

TEST(RandomTwins, EncodeDecodeAndCompareAlike) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> side(113, 176); // the encoder needs padded sides of 128 or more
  std::uniform_real_distribution<float> rate(0.0f, 6.0f);
  for (int trial = 0; trial < 8; ++trial) {
    const int width = side(rng), height = side(rng), bytes = 1 + trial % 2, smoothing = trial % 8;
    const float coded_rate = rate(rng);
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " bytes " + std::to_string(bytes) +
                 " rate " + std::to_string(coded_rate) + " smoothing " + std::to_string(smoothing));
    const lossy_gray::Group g = Random_Group(rng, width, height, bytes);
    const Bytes fast = Encode_With(g, coded_rate, smoothing, Kernels::fast);
    ASSERT_TRUE(fast == Encode_With(g, coded_rate, smoothing, Kernels::plain));
    // Any rate up to the coded one: past it a file runs out.
    for (const float r : {coded_rate, coded_rate / 3, coded_rate * rate(rng) / 6.0f}) {
      SCOPED_TRACE(r);
      Expect_Same_Decodes(fast, r);
    }
    Expect_Same_Error_Sums(Decode_With(fast, coded_rate, Kernels::fast).frames, g);
  }
}

TEST(RandomTwins, ErrorSumsAlikeBeyondExactFloats) {
  // Large differences push the float sum past 2^24, where every step rounds.
  std::mt19937 rng(7);
  for (const int top : {255, 4095, 65535}) {
    lossy_gray::Group a(96, 80, 2), b(96, 80, 2);
    std::uniform_int_distribution<int> v(0, top);
    for (auto &s : a.samples) s = static_cast<uint16_t>(v(rng));
    for (auto &s : b.samples) s = static_cast<uint16_t>(v(rng) / 16);
    Expect_Same_Error_Sums(a, b);
  }
}

// ---- Kernels alone ----

TEST(WrittenPixelTwins, EdgeValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, 0.5f, 0.501f, 0.50100005f, -0.7f, 254.5f, 254.501f, 255.6f, 256.0f,
                          65534.5f, 65534.51f, 65535.6f, 65536.0f, 1e10f, -1e10f, inf, -inf,
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
  for (const int bytes : {1, 2})
    for (const float v : values) EXPECT_EQ(Written_Pixel_Fast(v, bytes), Written_Pixel(v, bytes)) << v << " " << bytes;
}

TEST(WrittenPixelTwins, RandomFloats) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> near(-2.0f, 66000.0f);
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = static_cast<uint32_t>(rng());
    float any;
    std::memcpy(&any, &bits, 4);
    for (const float v : {any, near(rng), std::floor(near(rng)) + 0.5f})
      for (const int bytes : {1, 2}) ASSERT_EQ(Written_Pixel_Fast(v, bytes), Written_Pixel(v, bytes)) << v;
  }
}

TEST(DecoderTwins, RandomStreams) {
  // Symbols of skewed and flat models of many sizes, words and bits, decoded by both kernel sets.
  std::mt19937 rng(5);
  const int sizes[] = {2, 3, 8, 9, 17, 64, 128, 256, 1024};
  std::vector<std::unique_ptr<Adaptive_Model>> enc_models, fast_models, plain_models;
  for (const int n : sizes) {
    enc_models.push_back(std::make_unique<Adaptive_Model>(n));
    fast_models.push_back(std::make_unique<Adaptive_Model>(n));
    plain_models.push_back(std::make_unique<Adaptive_Model>(n));
  }
  struct Op { int kind, model, value; };
  std::vector<Op> ops;
  for (int i = 0; i < 200000; ++i) {
    const int kind = static_cast<int>(rng() % 3);
    const int m = static_cast<int>(rng() % enc_models.size());
    const int n = sizes[m];
    // Half the models favour low symbols, so that both the short and the halving search are taken.
    const int value = kind == 0 ? (m % 2 ? static_cast<int>(rng() % n) : static_cast<int>((rng() % n) * (rng() % n) / n))
                      : kind == 1 ? static_cast<int>(rng() % 16384) : static_cast<int>(rng() % 2);
    ops.push_back({kind, m, value});
  }
  Encoder enc;
  enc.open_memory();
  for (const Op &op : ops) {
    if (op.kind == 0) enc.code_symbol(op.value, *enc_models[op.model]);
    else if (op.kind == 1) enc.code_bits(14, op.value);
    else enc.code_bit(op.value);
  }
  enc.close_memory();
  const Bytes file = enc.bytes();
  Decoder fast, plain;
  fast.open_memory(file.data(), file.size());
  plain.open_memory(file.data(), file.size());
  plain.use_kernels(Kernels::plain);
  for (const Op &op : ops) {
    int a, b;
    if (op.kind == 0) {
      a = fast.decode_symbol(*fast_models[op.model]);
      b = plain.decode_symbol(*plain_models[op.model]);
    } else if (op.kind == 1) {
      a = fast.decode_bits(14);
      b = plain.decode_bits(14);
    } else {
      a = fast.decode_bit();
      b = plain.decode_bit();
    }
    ASSERT_EQ(a, op.value);
    ASSERT_EQ(b, op.value);
    ASSERT_EQ(fast.bytes_used(), plain.bytes_used());
  }
}

} // namespace
