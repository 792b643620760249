// The fast kernels against their plain twins, bit for bit: whole encodes and decodes (compressed bytes,
// bytes fetched, every coefficient, written pixels, error sums) of the library's sides against the plain
// sides of testing/ on every golden case and on random groups of random size, depth, rate and smoothing;
// the pixel rounding and the arithmetic coder's kernels on their own, on tables of edge values and on
// long random streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "raster_sequence.h"
#include "plain_sides.h"
#include "decoder_runs.h"
#include "golden_cases.h"
#include "volume.h"
#include "library_fixture.h"
#include "process_runner.h"
#include "raster_frame.h"
#include "sequence_compare.h"
#include "plain_twins.h"
#include "raster_volume.h"

using namespace lossy_gray::detail;

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Encode_With(const lossy_gray::Group &g, float rate, int smoothing, Kernels k) {
  if (k == Kernels::plain) {
    auto s = std::make_unique<enc_plain::Coding_Session>();
    return enc_plain::Encode_Group(*s, g, rate, smoothing);
  }
  auto s = std::make_unique<enc_side::Coding_Session>();
  return enc_side::Encode_Group(*s, g, rate, smoothing);
}

// Everything a decode produces that the kernels could change.
struct Decode_Result {
  long bytes_used = 0;
  std::vector<uint32_t> coefficients; // the decoded volume's bits, before the inverse transform
  lossy_gray::Group frames;           // written pixels, stored with the same kernels
};

// A decode in a session of either kind of side (the side's stages are found with the session's type).
template <class Session> Decode_Result Decode_In(Session *s, const Bytes &file, float rate, Kernels k) {
  s->data_file.open_memory(file.data(), file.size());
  Read_Header_Fields(*s);
  Check_Header(*s, 0);
  Decode_Volume(*s, rate);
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
  if (k == Kernels::plain)
    Store_Plain(s->image, r.frames);
  else
    s->image.store(r.frames);
  return r;
}

Decode_Result Decode_With(const Bytes &file, float rate, Kernels k) {
  if (k == Kernels::plain) return Decode_In(std::make_unique<dec_plain::Coding_Session>().get(), file, rate, k);
  return Decode_In(std::make_unique<dec_side::Coding_Session>().get(), file, rate, k);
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
  return Read_Group(Golden_Dir() + "/frames/" + keyword, first, bytes);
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

// ---- Frame reading: all frames placed in one sweep against one frame at a time ----

void Expect_Same_Volumes(const Image_BW &a, const Image_BW &b) {
  const Image_Coord d = a.pyramid_dim();
  ASSERT_EQ(d.x, b.pyramid_dim().x);
  ASSERT_EQ(d.y, b.pyramid_dim().y);
  ASSERT_EQ(d.z, b.pyramid_dim().z);
  for (int x = 0; x < d.x; ++x)
    for (int y = 0; y < d.y; ++y)
      for (int z = 0; z < d.z; ++z)
        ASSERT_EQ(std::memcmp(&a(x, y, z), &b(x, y, z), sizeof(Pel_Type)), 0) << x << "," << y << "," << z;
}

void Expect_Same_Reads(const std::string &keyword, int first, int last, int bytes) {
  Image_BW fast, plain;
  Raster_Volume::Read_dim(fast, keyword.c_str(), first, last);
  Raster_Volume::Read_dim(plain, keyword.c_str(), first, last);
  Raster_Volume::read_sequence(fast, keyword.c_str(), bytes, Kernels::fast);
  Raster_Volume::read_sequence(plain, keyword.c_str(), bytes, Kernels::plain);
  Expect_Same_Volumes(fast, plain);
}

TEST(FrameReadingTwins, GoldenSequences) {
  std::set<std::string> read; // several files code the same frames: each sequence once
  for (const Golden_File &g : Golden_Files()) {
    const std::string keyword = Golden_Dir() + "/frames/" + g.keyword;
    if (!read.insert(keyword + " " + std::to_string(g.first) + " " + std::to_string(g.bytes)).second) continue;
    SCOPED_TRACE(g.file);
    Expect_Same_Reads(keyword, g.first, g.last, g.bytes);
  }
}

// Odd and even sizes, both depths, sizes that pad by one and by seven in each direction.
TEST(FrameReadingTwins, RandomSequences) {
  const std::string dir = Make_Temp_Dir("frame-twins");
  std::mt19937 rng(99);
  const struct { int width, height, bytes; } sizes[] = {{113, 121, 1}, {120, 113, 2}, {131, 117, 1}, {128, 128, 2}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::string keyword = dir + "/r" + std::to_string(size.width) + "_" + std::to_string(size.bytes);
    std::uniform_int_distribution<int> value(0, size.bytes == 2 ? 65535 : 255);
    std::vector<uint16_t> pixels(static_cast<size_t>(size.width) * size.height);
    for (int f = 1; f <= lossy_gray::group_frames; ++f) {
      for (uint16_t &p : pixels) p = static_cast<uint16_t>(value(rng));
      char name[File_Name_Size];
      Raster_Volume::mk_f_name(keyword.c_str(), name, f);
      Write_Raster_Frame(name, size.width, size.height, size.bytes, pixels.data());
    }
    Expect_Same_Reads(keyword, 1, lossy_gray::group_frames, size.bytes);
  }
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
    for (const float v : values) EXPECT_EQ(Written_Pixel_Fast(v, bytes), Written_Pixel_Plain(v, bytes)) << v << " " << bytes;
}

TEST(WrittenPixelTwins, RandomFloats) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> near(-2.0f, 66000.0f);
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = static_cast<uint32_t>(rng());
    float any;
    std::memcpy(&any, &bits, 4);
    for (const float v : {any, near(rng), std::floor(near(rng)) + 0.5f})
      for (const int bytes : {1, 2}) ASSERT_EQ(Written_Pixel_Fast(v, bytes), Written_Pixel_Plain(v, bytes)) << v;
  }
}

// Symbols of skewed and flat models of many sizes, words and bits, with a random seed for their mix.
struct Stream_Op {
  int kind, model, value;
};
const int Model_Sizes[] = {2, 3, 8, 9, 17, 64, 128, 256, 1024};
constexpr int Model_Kinds = sizeof Model_Sizes / sizeof Model_Sizes[0];

std::vector<std::unique_ptr<Adaptive_Model>> Fresh_Models() {
  std::vector<std::unique_ptr<Adaptive_Model>> models;
  for (const int n : Model_Sizes) models.push_back(std::make_unique<Adaptive_Model>(n));
  return models;
}

std::vector<Stream_Op> Random_Ops(unsigned seed, int count, int word_bits) {
  std::mt19937 rng(seed);
  std::vector<Stream_Op> ops;
  for (int i = 0; i < count; ++i) {
    const int kind = static_cast<int>(rng() % 3);
    const int m = static_cast<int>(rng() % Model_Kinds);
    const int n = Model_Sizes[m];
    // Half the models favour low symbols, so that both the short and the halving search are taken, and
    // long runs of equal counts form in the large alphabets.
    const int value = kind == 0 ? (m % 2 ? static_cast<int>(rng() % n) : static_cast<int>((rng() % n) * (rng() % n) / n))
                      : kind == 1 ? static_cast<int>(rng() % (1u << word_bits)) : static_cast<int>(rng() % 2);
    ops.push_back({kind, m, value});
  }
  return ops;
}

// Codes ops with the kernel set K; the byte count after every operation goes to counts.
template <Kernels K>
Bytes Encode_Ops(const std::vector<Stream_Op> &ops, int word_bits, bool deferred, std::vector<long> *counts) {
  auto models = Fresh_Models();
  Encoder enc;
  if (deferred)
    enc.open_file();
  else
    enc.open_memory();
  for (const Stream_Op &op : ops) {
    if (op.kind == 0) enc.code_symbol<K>(op.value, *models[op.model]);
    else if (op.kind == 1) enc.code_bits<K>(word_bits, op.value);
    else enc.code_bit<K>(op.value);
    counts->push_back(enc.bytes_used());
  }
  enc.close_memory();
  return enc.bytes();
}

// Decodes ops with the kernel set K, checking every value; fetched-byte counts go to counts.
template <Kernels K>
void Decode_Ops(const Bytes &file, const std::vector<Stream_Op> &ops, int word_bits, std::vector<long> *counts) {
  auto models = Fresh_Models();
  Decoder dec;
  dec.open_memory(file.data(), file.size());
  for (const Stream_Op &op : ops) {
    const int v = op.kind == 0 ? dec.decode_symbol<K>(*models[op.model])
                  : op.kind == 1 ? dec.decode_bits<K>(word_bits) : dec.decode_bit<K>();
    ASSERT_EQ(v, op.value);
    counts->push_back(dec.bytes_used());
  }
}

TEST(CoderTwins, RandomStreams) {
  // Both forms of the file; widths up to 14 bits (long settled runs) and single bits (long underflow runs).
  const struct { unsigned seed; int count, word_bits; bool deferred; } cases[] = {
      {5, 200000, 14, false}, {6, 100000, 1, true}, {7, 100000, 8, false}, {8, 50000, 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<Stream_Op> ops = Random_Ops(c.seed, c.count, c.word_bits);
    std::vector<long> enc_fast, enc_plain, dec_fast, dec_plain;
    const Bytes file = Encode_Ops<Kernels::fast>(ops, c.word_bits, c.deferred, &enc_fast);
    ASSERT_TRUE(file == Encode_Ops<Kernels::plain>(ops, c.word_bits, c.deferred, &enc_plain));
    ASSERT_TRUE(enc_fast == enc_plain) << "byte counts differ";
    Decode_Ops<Kernels::fast>(file, ops, c.word_bits, &dec_fast);
    Decode_Ops<Kernels::plain>(file, ops, c.word_bits, &dec_plain);
    ASSERT_TRUE(dec_fast == dec_plain) << "fetched-byte counts differ";
  }
}

// Decodes file on past its end with the kernel set K: each value and count into counts; the number of
// operations made before the decoder failed.
template <Kernels K> long Read_Past_End(const Bytes &file, std::vector<long> *counts) {
  Decoder dec;
  dec.open_memory(file.data(), file.size());
  Adaptive_Model model(256);
  long done = -1;
  try {
    for (long i = 0; i < 10000; ++i) {
      const int v = i % 3 == 0 ? dec.decode_symbol<K>(model) : i % 3 == 1 ? dec.decode_bits<K>(13) : dec.decode_bit<K>();
      counts->push_back(v * 1000L + dec.bytes_used());
      done = i + 1;
    }
  } catch (const lossy_gray::Error &) {
  }
  return done;
}

TEST(CoderTwins, ReadsPastTheEndAlike) {
  // A direct-mode file read on past its end: both kernel sets take the same 1-bits and fail at the same
  // operation with the same count.
  for (const Bytes &file : {Bytes{0x6F, 0x02}, Bytes{0x6F, 0x86, 0x46, 0xC6, 0x02}}) {
    std::vector<long> counts[2];
    const long fails_at[2] = {Read_Past_End<Kernels::fast>(file, &counts[0]), Read_Past_End<Kernels::plain>(file, &counts[1])};
    EXPECT_EQ(fails_at[0], fails_at[1]);
    EXPECT_LT(fails_at[0], 10000) << "the end of the file was never reached";
    EXPECT_TRUE(counts[0] == counts[1]);
  }
}

} // namespace
