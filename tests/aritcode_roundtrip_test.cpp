// Encoder and decoder together: long random streams of model symbols, raw words and single bits come
// back unchanged in both file forms, with the models in step and the decoder's byte count ahead of the
// encoder's; thousands of undecided bits settle in one operation; and a direct-mode stream longer than
// 2^24 operations decodes to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "arithmetic_coder.h"
#include "aritcode_probe.h"
#include "aritcode_reference.h"
#include "process_runner.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

enum class Kind : uint8_t { SYMBOL, WORD, BIT };

struct Stream_Op {
  Kind kind;
  int model; // SYMBOL: model number; WORD: width
  int value; // the symbol, the word (high bits may be set), or the bit
};

const int MODEL_SIZES[] = {2, 2, 3, 4, 5, 8, 13, 16, 31, 64, 100, 255, 256, 257, 511, 512, 700, 1024};
const int MODEL_COUNT = static_cast<int>(sizeof MODEL_SIZES / sizeof MODEL_SIZES[0]);

// A stream in stretches of one character each: a mix of everything, one skewed model (many symbols to
// one output bit), raw words only, or biased bits only.
std::vector<Stream_Op> Random_Stream(unsigned seed, int length) {
  std::mt19937 rng(seed);
  // Each model favours its own symbols, in a shuffled order, some strongly and some not at all.
  std::vector<std::vector<int>> favourites(MODEL_COUNT);
  std::vector<double> skew(MODEL_COUNT);
  for (int k = 0; k < MODEL_COUNT; ++k) {
    favourites[k].resize(MODEL_SIZES[k]);
    std::iota(favourites[k].begin(), favourites[k].end(), 0);
    std::shuffle(favourites[k].begin(), favourites[k].end(), rng);
    const double choices[] = {0.95, 0.6, 0.2, 0.02, 0.0};
    skew[k] = choices[rng() % 5];
  }
  auto symbol_of = [&](int k) {
    const int size = MODEL_SIZES[k];
    if (skew[k] == 0.0) return static_cast<int>(rng() % size);
    const int rank = std::geometric_distribution<int>(skew[k])(rng);
    return favourites[k][std::min(rank, size - 1)];
  };

  std::vector<Stream_Op> ops;
  ops.reserve(length);
  while (static_cast<int>(ops.size()) < length) {
    const int stretch = 1 + static_cast<int>(rng() % 3000);
    const unsigned character = rng() % 4;
    const int focus = static_cast<int>(rng() % MODEL_COUNT);
    const double one_bias = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    for (int i = 0; i < stretch && static_cast<int>(ops.size()) < length; ++i) {
      unsigned kind = rng() % 3;
      if (character == 1) kind = 0;
      if (character == 2) kind = 1;
      if (character == 3) kind = 2;
      if (kind == 0) {
        const int k = character == 1 ? focus : static_cast<int>(rng() % MODEL_COUNT);
        ops.push_back({Kind::SYMBOL, k, symbol_of(k)});
      } else if (kind == 1) {
        const int bits = static_cast<int>(rng() % (aritcode::MAX_RAW_BITS + 1));
        ops.push_back({Kind::WORD, bits, static_cast<int>(rng() & 0x7FFFFFFF)});
      } else {
        const int b = std::bernoulli_distribution(one_bias)(rng) ? 1 + static_cast<int>(rng() % 5) : 0;
        ops.push_back({Kind::BIT, 0, b});
      }
    }
  }
  return ops;
}

struct Model_Bank {
  Adaptive_Model models[MODEL_COUNT];
  Model_Bank() {
    for (int k = 0; k < MODEL_COUNT; ++k) models[k].set_symbols(MODEL_SIZES[k]);
  }
};

class RoundTrip : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {
protected:
  std::string dir = Make_Temp_Dir("aritcode_roundtrip");
};

TEST_P(RoundTrip, DecodesWhatWasCodedWithModelsInStep) {
  const unsigned seed = std::get<0>(GetParam());
  const bool deferred = std::get<1>(GetParam());
  const std::vector<Stream_Op> ops = Random_Stream(seed, 120000);
  const std::string path = dir + "/stream.bin";

  // Encode, noting the byte count and the digest of the model used after every operation.
  std::vector<long> encoder_bytes(ops.size());
  std::vector<uint64_t> encoder_digest(ops.size(), 0);
  auto encoder_models = std::make_unique<Model_Bank>();
  {
    Encoder e;
    if (deferred)
      e.open_file();
    else
      Open_File(e, path.c_str());
    for (size_t i = 0; i < ops.size(); ++i) {
      const Stream_Op &op = ops[i];
      switch (op.kind) {
      case Kind::SYMBOL:
        e.code_symbol(op.value, encoder_models->models[op.model]);
        encoder_digest[i] = Digest_Of(encoder_models->models[op.model]);
        break;
      case Kind::WORD:
        e.code_bits(op.model, op.value);
        break;
      case Kind::BIT:
        e.code_bit(op.value);
        break;
      }
      encoder_bytes[i] = e.bytes_used();
    }
    ASSERT_EQ(e.symbols_encoded(), static_cast<long>(ops.size()));
    if (deferred)
      Close_File(e, path.c_str());
    else
      e.close_file();
    ASSERT_EQ(e.bytes_used(), static_cast<long>(Read_File(path).size()));
  }

  auto decoder_models = std::make_unique<Model_Bank>();
  Decoder d;
  Open_File(d, path.c_str());
  for (size_t i = 0; i < ops.size(); ++i) {
    const Stream_Op &op = ops[i];
    switch (op.kind) {
    case Kind::SYMBOL: {
      Adaptive_Model &m = decoder_models->models[op.model];
      ASSERT_EQ(d.decode_symbol(m), op.value) << "operation " << i;
      ASSERT_EQ(Digest_Of(m), encoder_digest[i]) << "operation " << i;
      break;
    }
    case Kind::WORD:
      ASSERT_EQ(d.decode_bits(op.model), op.value & ((1 << op.model) - 1)) << "operation " << i;
      break;
    case Kind::BIT:
      ASSERT_EQ(d.decode_bit(), op.value != 0 ? 1 : 0) << "operation " << i;
      break;
    }
    // The decoder holds 16 bits more than the encoder has settled. The last operation of a deferred
    // message closes the decoder before it renormalises, so it alone may fetch less.
    const bool deferred_last = deferred && i + 1 == ops.size();
    if (!deferred_last) {
      ASSERT_GE(d.bytes_used(), encoder_bytes[i] + 2) << "operation " << i;
    }
  }
  for (int k = 0; k < MODEL_COUNT; ++k)
    EXPECT_EQ(State_Of(decoder_models->models[k]), State_Of(encoder_models->models[k])) << "model " << k;
  EXPECT_EQ(d.symbols_decoded(), static_cast<long>(ops.size()));
  if (deferred) {
    EXPECT_EQ(d.end_of_file(), 1); // closed by the stored count
  } else {
    EXPECT_EQ(d.end_of_file(), 0);
    d.close_file();
  }
}

INSTANTIATE_TEST_SUITE_P(SeedsAndForms, RoundTrip,
                         ::testing::Combine(::testing::Values(11u, 12u, 13u), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<unsigned, bool>> &param) {
                           return "seed" + std::to_string(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) ? "_deferred" : "_direct");
                         });

// A raw word whose share of [low, high] holds both 0x7FFF and 0x8000, so that the narrowed interval
// still straddles the half; false when every tried width puts a share boundary at the half.
bool Straddling_Word(long low, long high, int *bits, int *word) {
  const long range = high - low + 1;
  for (int b : {12, 11, 13, 10, 9}) {
    const long w = (((0x8000 - low + 1) << b) - 1) / range; // the share holding 0x8000
    if (low + ((w * range) >> b) <= 0x7FFF) {
      *bits = b;
      *word = static_cast<int>(w);
      return true;
    }
  }
  return false;
}

// Words aimed at the middle of the interval leave it straddling the half again and again, so the
// undecided bits pile up by the thousand and are settled by one later operation, many bytes at once.
// A three-symbol model breaks the power-of-two alignment that would otherwise put a share boundary
// exactly at the half.
TEST(FollowBits, LongUndecidedRunsComeBack) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "direct");
    const std::string path = Make_Temp_Dir("aritcode_follow") + "/follow.bin";
    std::mt19937 rng(77);
    std::vector<Stream_Op> ops;
    std::vector<long> encoder_bytes;
    long largest_jump = 0;
    {
      Encoder e;
      Adaptive_Model m(3);
      Reference_Encoder pilot; // tells where the interval is
      Reference_Model pilot_m(3);
      if (deferred)
        e.open_file();
      else
        Open_File(e, path.c_str());
      for (int i = 0; i < 6000; ++i) {
        int bits = 14, w = static_cast<int>(rng() & 0x3FFF);
        const bool aim = i % 2000 < 1500;
        const long before = e.bytes_used();
        if (aim && !Straddling_Word(pilot.low(), pilot.high(), &bits, &w)) {
          const int s = static_cast<int>(rng() % 3);
          e.code_symbol(s, m);
          pilot.symbol(s, pilot_m);
          ops.push_back({Kind::SYMBOL, 0, s});
        } else {
          e.code_bits(bits, w);
          pilot.word(bits, w);
          ops.push_back({Kind::WORD, bits, w});
        }
        encoder_bytes.push_back(e.bytes_used());
        largest_jump = std::max(largest_jump, e.bytes_used() - before);
      }
      if (deferred)
        Close_File(e, path.c_str());
      else
        e.close_file();
    }
    ASSERT_GT(largest_jump, 1000);

    Decoder d;
    Adaptive_Model m(3);
    Open_File(d, path.c_str());
    for (size_t i = 0; i < ops.size(); ++i) {
      const int got = ops[i].kind == Kind::SYMBOL ? d.decode_symbol(m) : d.decode_bits(ops[i].model);
      ASSERT_EQ(got, ops[i].value) << "operation " << i;
      if (i + 1 < ops.size()) {
        ASSERT_GE(d.bytes_used(), encoder_bytes[i] + 2) << "operation " << i;
      }
    }
    if (!deferred) d.close_file();
  }
}

// A direct-mode file carries no symbol count, so its decoder must not stop after 2^24 operations.
// The stream is regenerated on the decoding side instead of being stored.
class Long_Stream {
public:
  explicit Long_Stream(uint64_t seed) : state_(seed) {}
  // Kind of operation i and its value: mostly bits, with model symbols and raw words among them.
  Stream_Op next(long i) {
    const uint64_t r = step();
    if (i % 16 == 5) return {Kind::SYMBOL, 0, static_cast<int>(r % 7 < 4 ? 0 : r % 6)};
    if (i % 64 == 9) return {Kind::WORD, 11, static_cast<int>(r & 0x7FF)};
    return {Kind::BIT, 0, static_cast<int>((r >> 32) % 5 == 0)};
  }

private:
  uint64_t step() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  uint64_t state_;
};

TEST(LongDirectStream, DecodesPastTwoToTheTwentyFourOperations) {
  const long count = (1L << 24) + 5000;
  const std::string path = Make_Temp_Dir("aritcode_long") + "/long.bin";
  {
    Encoder e;
    Adaptive_Model m(6);
    Long_Stream stream(0x9E3779B97F4A7C15ull);
    Open_File(e, path.c_str());
    for (long i = 0; i < count; ++i) {
      const Stream_Op op = stream.next(i);
      if (op.kind == Kind::SYMBOL)
        e.code_symbol(op.value, m);
      else if (op.kind == Kind::WORD)
        e.code_bits(op.model, op.value);
      else
        e.code_bit(op.value);
    }
    ASSERT_EQ(e.symbols_encoded(), count);
    e.close_file();
  }

  Decoder d;
  Adaptive_Model m(6);
  Long_Stream stream(0x9E3779B97F4A7C15ull);
  Open_File(d, path.c_str());
  for (long i = 0; i < count; ++i) {
    const Stream_Op op = stream.next(i);
    int got;
    if (op.kind == Kind::SYMBOL)
      got = d.decode_symbol(m);
    else if (op.kind == Kind::WORD)
      got = d.decode_bits(op.model);
    else
      got = d.decode_bit();
    if (got != op.value) FAIL() << "operation " << i << ": decoded " << got << ", coded " << op.value;
  }
  EXPECT_EQ(d.end_of_file(), 0);
  EXPECT_EQ(d.symbols_decoded(), count);
  d.close_file();
}

} // namespace
