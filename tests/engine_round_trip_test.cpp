// Encoder and decoder sides of the engine in one process: a volume is coded into a file with a byte
// budget and decoded with the same header values and budget. Where the decoder stops, the encoder
// stopped at the same budget test has the same node list and store, and every reconstruction lies in
// the uncertainty interval that the bits decoded so far leave for its coefficient.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_sides.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

using engine_test::Volume_Fill;

uint32_t Mix(uint32_t a) {
  a ^= a >> 16;
  a *= 0x7feb352dU;
  a ^= a >> 15;
  a *= 0x846ca68bU;
  a ^= a >> 16;
  return a;
}

// Uniform in [0, 1), a fixed function of the position, so a volume can be rebuilt identically.
double Uniform(int x, int y, int z, uint32_t salt) {
  const uint32_t h = Mix(static_cast<uint32_t>(x) * 73856093U ^ static_cast<uint32_t>(y) * 19349663U ^
                         static_cast<uint32_t>(z) * 83492791U ^ Mix(salt));
  return static_cast<double>(h >> 8) / 16777216.0;
}

// Wavelet-like coefficients: a wide lowest band, then Laplacian details shrinking level by level.
// A density below 1 leaves the other positions at zero.
Volume_Fill Transform_Like(Image_Coord size, double density) {
  const Image_Coord root = {size.x >> 3, size.y >> 3, size.z >> 3};
  return [root, density](int x, int y, int z) -> Pel_Type {
    if (density < 1.0 && Uniform(x, y, z, 7) >= density) return 0.0f;
    auto band = [](int a, int r) { return a < r ? 0 : a < 2 * r ? 1 : a < 4 * r ? 2 : 3; };
    const int level = std::max(band(x, root.x), std::max(band(y, root.y), band(z, root.z)));
    const double u = Uniform(x, y, z, 1);
    if (level == 0) return static_cast<Pel_Type>((2.0 * u - 1.0) * 1500.0);
    static const double scale[4] = {0.0, 120.0, 25.0, 5.0};
    const double magnitude = -scale[level] * std::log(1.0 - u);
    return static_cast<Pel_Type>(Uniform(x, y, z, 2) < 0.5 ? -magnitude : magnitude);
  };
}

// Store size after each sorting pass, and how the run ended.
struct Pass_Log {
  std::vector<long> group_end;  // entry count after sorting pass r (at the stop for a stopped pass)
  long refined_in_stop = -1;    // bits coded by the refinement pass that stopped, or -1
  bool stopped = false;
};

// The pass loop of the driver, on the encoder side, keeping the log the interval check needs.
Pass_Log Encode_Logged() {
  Pass_Log log;
  --enc_state.threshold_bits;
  while (enc_state.threshold_bits >= enc_state.min_bits) {
    const int sorting_stop = enc_state.Sorting_Pass();
    log.group_end.push_back(enc_state.Store_Size());
    if (sorting_stop != 0) {
      log.stopped = true;
      return log;
    }
    const long before = enc_state.budget_tests;
    if (enc_state.Refinement_Pass() != 0) {
      log.stopped = true;
      log.refined_in_stop = enc_state.budget_tests - before;
      return log;
    }
    enc_state.threshold *= 0.5f;
    --enc_state.threshold_bits;
  }
  return log;
}

struct Trip_Result {
  bool decoder_stopped;
  long budget_tests;
  long store_size;
  int refinement_passes;
  int first_bits;
};

// Codes the volume of size d filled by fill at budget, decodes it, and checks the decoder against the
// encoder stopped at the decoder's last budget test.
Trip_Result Round_Trip(Image_Coord d, const Volume_Fill &fill, int smoothing, long budget) {
  Trip_Result result{};
  const std::string file = engine_test::Temp_File("trip.cmp");
  const std::string replay = engine_test::Temp_File("trip_replay.cmp");

  const int k = engine_test::Enc_Prepare(d, fill, smoothing, budget);
  result.first_bits = k;
  const long enc_tests = engine_test::Enc_Run_To_File(file);

  // Original values by cell offset (the run left residuals in the volume).
  Image_BW &ev = enc_state.image;
  const Image_Coord p = ev.pyramid_dim();
  std::vector<Pel_Type> original(static_cast<size_t>(p.x) * p.y * p.z);
  engine_test::Load_Volume(ev, d, fill);
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) original[ev.address({x, y, z}) - ev.address({0, 0, 0})] = ev(x, y, z);

  engine_test::Dec_Prepare(d, k, smoothing, budget, file);
  dec_state.Start_Coding();
  result.decoder_stopped = dec_state.Code_Bit_Planes() != 0;
  result.budget_tests = dec_state.budget_tests;
  const long dec_symbols = dec_state.data_file.symbols_decoded();
  if (result.decoder_stopped) {
    EXPECT_GE(dec_state.data_file.bytes_used(), budget);
  }
  const std::vector<engine_test::Node_Record> dec_list = engine_test::List_Snapshot(dec_state.LISP);
  const std::vector<long> dec_store = engine_test::Store_Snapshot<engine_test::Dec>();
  const int dec_plane = dec_state.LSP_plane;
  std::vector<Pel_Type> dec_values;
  for (const long offset : dec_store) dec_values.push_back(*dec_state.Cell(static_cast<uint32_t>(offset)));
  long nonzero = 0;
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) nonzero += dec_state.image(x, y, z) != 0.0f ? 1 : 0;
  EXPECT_EQ(nonzero, static_cast<long>(dec_store.size())) << "cells outside the store must stay zero";
  dec_state.Finish_Coding();
  dec_state.data_file.close_file();
  EXPECT_LE(result.budget_tests, enc_tests);

  // The encoder again, stopped at the decoder's last budget test.
  engine_test::Enc_Prepare(d, fill, smoothing, budget, k);
  enc_state.budget_test_limit = result.decoder_stopped ? result.budget_tests : LONG_MAX;
  Open_File(enc_state.data_file, replay.c_str());
  enc_state.Start_Coding();
  const Pass_Log log = Encode_Logged();
  EXPECT_EQ(log.stopped, result.decoder_stopped);
  EXPECT_EQ(enc_state.budget_tests, result.budget_tests);
  EXPECT_EQ(enc_state.data_file.symbols_encoded(), dec_symbols);
  EXPECT_EQ(enc_state.LSP_plane, dec_plane);
  EXPECT_TRUE(engine_test::List_Snapshot(enc_state.LISP) == dec_list) << "node lists differ";
  const std::vector<long> enc_store = engine_test::Store_Snapshot<engine_test::Enc>();
  EXPECT_TRUE(enc_store == dec_store) << "stores differ";
  result.store_size = enc_state.Store_Size();
  result.refinement_passes = enc_state.LSP_plane;

  // Bits received by each entry: refinement pass n covers the entries of plane groups 0 to n - 1, the
  // pass that stopped only its first refined_in_stop entries.
  const int passes = enc_state.LSP_plane;
  const size_t checked = std::min(enc_store.size(), dec_store.size());
  int failures = 0;
  for (size_t j = 0; j < checked && failures < 10; ++j) {
    size_t group = 0;
    while (static_cast<long>(j) >= log.group_end[group]) ++group;
    int bits = 0;
    for (int n = 1; n < passes; ++n) {
      const bool partial = log.refined_in_stop >= 0 && n == passes - 1;
      bits += static_cast<long>(j) < (partial ? log.refined_in_stop : log.group_end[n - 1]) ? 1 : 0;
    }
    const Pel_Type x = original[enc_store[j]];
    const long double ax = std::fabs(static_cast<long double>(x));
    const long double entry_threshold = std::ldexp(1.0L, k - static_cast<int>(group));
    const long double width = std::ldexp(entry_threshold, -bits);
    const long double low = std::floor(ax / width) * width;
    const Pel_Type residual = *enc_state.Cell(static_cast<uint32_t>(enc_store[j]));
    const Pel_Type v = dec_values[j];
    // Float resolution: each update of a reconstruction rounds once.
    const long double ulp = std::nextafter(static_cast<float>(ax), INFINITY) - static_cast<float>(ax);
    const long double slack = (bits + 1) * ulp;
    const bool significant_then = ax >= entry_threshold &&
                                  (group == 0 ? ax <= 2 * entry_threshold : ax < 2 * entry_threshold);
    const bool ok = significant_then && static_cast<long double>(residual) == ax - low &&
                    (v < 0) == (x < 0) && std::fabs(static_cast<long double>(v)) >= low - slack &&
                    std::fabs(static_cast<long double>(v)) < low + width + slack;
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "entry " << j << " (plane group " << group << ", " << bits << " bits): coefficient "
                    << x << ", interval [" << static_cast<double>(low) << ", "
                    << static_cast<double>(low + width) << "), encoder residual " << residual
                    << ", decoder value " << v;
    }
  }
  enc_state.Finish_Coding();
  enc_state.data_file.close_file();
  enc_state.budget_test_limit = LONG_MAX;
  std::remove(file.c_str());
  std::remove(replay.c_str());
  return result;
}

struct Trip_Case {
  Image_Coord size;
  double rate; // bits per pixel
  int smoothing;
};

void PrintTo(const Trip_Case &c, std::ostream *os) {
  *os << c.size.x << "x" << c.size.y << " rate " << c.rate << " smoothing " << c.smoothing;
}

class EngineBudgetedRoundTrip : public ::testing::TestWithParam<Trip_Case> {};

TEST_P(EngineBudgetedRoundTrip, DecoderMatchesTheEncoderWhereItStops) {
  const Trip_Case c = GetParam();
  const long pixels = static_cast<long>(c.size.x) * c.size.y * c.size.z;
  const long budget = static_cast<long>(c.rate * static_cast<double>(pixels) / 8.0) - 1;
  const Trip_Result r = Round_Trip(c.size, Transform_Like(c.size, 1.0), c.smoothing, budget);
  EXPECT_TRUE(r.decoder_stopped);
  EXPECT_GT(r.refinement_passes, 2); // deep enough to exercise refinement offsets
}

std::vector<Trip_Case> Budgeted_Cases() {
  std::vector<Trip_Case> cases;
  for (Image_Coord size : {Image_Coord{128, 128, 16}, Image_Coord{144, 128, 16}, Image_Coord{176, 144, 16}})
    for (double rate : {0.05, 0.4})
      for (int smoothing : {0, 3, 7}) cases.push_back({size, rate, smoothing});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SizesRatesSmoothing, EngineBudgetedRoundTrip, ::testing::ValuesIn(Budgeted_Cases()));

// Every plane coded: the budget is never reached and both sides run the whole loop, k + 32 passes.
TEST(EngineRoundTrip, AllPlanesWhenTheBudgetIsNeverReached) {
  const Image_Coord size = {128, 128, 16};
  const Trip_Result r = Round_Trip(size, Transform_Like(size, 0.01), 3, LONG_MAX);
  EXPECT_FALSE(r.decoder_stopped);
  EXPECT_EQ(r.refinement_passes, r.first_bits + 32);
  EXPECT_EQ(enc_state.threshold_bits, -33);
  EXPECT_EQ(dec_state.threshold_bits, -33);
}

// A budget already reached stops both sides after the first node test.
TEST(EngineRoundTrip, BudgetReachedAtTheFirstNodeTest) {
  const Image_Coord size = {176, 144, 16};
  for (long budget : {-1L, 0L, 2L}) {
    const Trip_Result r = Round_Trip(size, Transform_Like(size, 1.0), 0, budget);
    EXPECT_TRUE(r.decoder_stopped);
    EXPECT_EQ(r.budget_tests, 1) << budget;
    EXPECT_EQ(r.refinement_passes, 0) << budget;
  }
}

// Every coefficient of the volume significant: the store holds them all and both sides still agree.
TEST(EngineRoundTrip, StoreHoldsTheWholeVolume) {
  const Image_Coord size = {128, 128, 16};
  const Volume_Fill dense = [](int x, int y, int z) -> Pel_Type {
    const double u = Uniform(x, y, z, 3);
    return static_cast<Pel_Type>(u < 0.5 ? -(1.0 + 2 * u) : 1.0 + (u - 0.5) * 1.9);
  };
  const Trip_Result r = Round_Trip(size, dense, 0, 50000);
  EXPECT_EQ(r.first_bits, 0);
  EXPECT_EQ(r.store_size, 128L * 128 * 16);
  EXPECT_TRUE(r.decoder_stopped);
}

} // namespace
