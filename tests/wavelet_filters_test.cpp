// The wavelet line kernels and stages, checked bit for bit against a direct convolution written here
// from the filter formulas (long double sums, explicit mirrored indexing), and the fast volume stages
// against their plain per-line twins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "wavelet_reference.h"
#include "wavelet_transform.h"

using namespace lossy_gray::detail;

namespace {

typedef long double Ext;

// The taps as written in the filter description; the tables must hold the nearest floats to them.
const char *const Analysis_Low_Text[5] = {"0.852699", "0.377403", "-0.110624", "-0.023849", "0.037829"};
const char *const Analysis_High_Text[4] = {"0.788485", "-0.418092", "-0.040690", "0.064539"};
const char *const Synthesis_Low_Text[5] = {"0.852699", "0.418092", "-0.110624", "-0.064539", "0.037829"};
const char *const Synthesis_High_Text[4] = {"0.788485", "-0.377403", "-0.040690", "0.023849"};

float Nearest_Float(const char *text) { return std::strtof(text, nullptr); }

std::vector<Ext> Taps(const char *const *text, int count) {
  std::vector<Ext> taps;
  for (int k = 0; k < count; ++k) taps.push_back((Ext)Nearest_Float(text[k]));
  return taps;
}

// Sample i of a line of n samples under whole-sample symmetric extension (ends not repeated).
Ext Mirrored(const std::vector<float> &line, int i) {
  const int n = static_cast<int>(line.size());
  while (i < 0 || i >= n) {
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
  }
  return (Ext)line[static_cast<size_t>(i)];
}

// Symmetric filter centred on sample c: taps[0]·x[c] + taps[1]·(x[c-1] + x[c+1]) + ..., summed in order.
Ext Symmetric_Filter(const std::vector<float> &line, int c, const std::vector<Ext> &taps) {
  Ext sum = taps[0] * Mirrored(line, c);
  for (size_t k = 1; k < taps.size(); ++k) {
    const int d = static_cast<int>(k);
    sum = sum + taps[k] * (Mirrored(line, c - d) + Mirrored(line, c + d));
  }
  return sum;
}

// Direct analysis: low outputs first, then high outputs, the low ones scaled by gain.
std::vector<float> Direct_Analysis(const std::vector<float> &line, Ext gain) {
  const std::vector<Ext> low = Taps(Analysis_Low_Text, 5), high = Taps(Analysis_High_Text, 4);
  const int m = static_cast<int>(line.size()) / 2;
  std::vector<float> out(line.size());
  for (int s = 0; s < m; ++s) {
    out[static_cast<size_t>(s)] = static_cast<float>(gain * Symmetric_Filter(line, 2 * s, low));
    out[static_cast<size_t>(m + s)] = static_cast<float>(Symmetric_Filter(line, 2 * s + 1, high));
  }
  return out;
}

// Direct synthesis of an already interleaved line.
std::vector<float> Direct_Synthesis(const std::vector<float> &interleaved) {
  const std::vector<Ext> odd = Taps(Synthesis_Low_Text, 5), even = Taps(Synthesis_High_Text, 4);
  std::vector<float> out(interleaved.size());
  for (size_t k = 0; k < interleaved.size(); k += 2) {
    out[k] = static_cast<float>(Symmetric_Filter(interleaved, static_cast<int>(k), even));
    out[k + 1] = static_cast<float>(Symmetric_Filter(interleaved, static_cast<int>(k) + 1, odd));
  }
  return out;
}

// Values of mixed magnitudes and signs, with fractions, to exercise every rounding.
std::vector<float> Random_Line(std::mt19937 &rng, int n) {
  std::uniform_real_distribution<float> value(-4000.0f, 4000.0f);
  std::uniform_int_distribution<int> scale(0, 3);
  std::vector<float> line(static_cast<size_t>(n));
  for (float &v : line) v = value(rng) / static_cast<float>(1 << (4 * scale(rng)));
  return line;
}

// A work line with 4 free places on each side, the samples copied in and reflected.
std::vector<float> Reflected_Work(const std::vector<float> &line) {
  std::vector<float> work(line.size() + 8, std::nanf(""));
  std::copy(line.begin(), line.end(), work.begin() + 4);
  Reflection(work.data() + 4, work.data() + 4 + line.size() - 1);
  return work;
}

bool Same_Bits(const std::vector<float> &a, const std::vector<float> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Every line length the transform uses: 16, 8 and 4 along time, and the level sizes of the padded
// widths and heights (64 to 352 and their halvings), plus other even lengths.
const int Line_Lengths[] = {4,  6,  8,  10, 12, 16,  18,  20,  32,  36,  40,  44,  64,
                            72, 80, 88, 96, 128, 144, 160, 176, 240, 256, 288, 320, 352};

TEST(FilterTables, HoldTheNearestFloatsToTheListedTaps) {
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(T_LowPass[k], Nearest_Float(Analysis_Low_Text[k])) << k;
    EXPECT_EQ(R_LowPass[k], Nearest_Float(Synthesis_Low_Text[k])) << k;
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(T_HighPass[k], Nearest_Float(Analysis_High_Text[k])) << k;
    EXPECT_EQ(R_HighPass[k], Nearest_Float(Synthesis_High_Text[k])) << k;
  }
  EXPECT_EQ(T_HighPass[4], 0.0f);
  EXPECT_EQ(R_HighPass[4], 0.0f);
}

TEST(ReflectionTest, MirrorsWithoutRepeatingTheEnds) {
  std::vector<float> work(8 + 8, -1.0f);
  for (int i = 0; i < 8; ++i) work[static_cast<size_t>(4 + i)] = static_cast<float>(10 + i);
  Reflection(work.data() + 4, work.data() + 11);
  const std::vector<float> expected = {14, 13, 12, 11, 10, 11, 12, 13, 14, 15, 16, 17, 16, 15, 14, 13};
  EXPECT_EQ(work, expected);
}

TEST(ReflectionTest, FourSampleLineReusesValuesJustWritten) {
  // x0..x3 = 0, 1, 2, 3: positions -1..-4 get x1, x2, x3, x2 and positions 4..7 get x2, x1, x0, x1.
  std::vector<float> work(4 + 8, -1.0f);
  for (int i = 0; i < 4; ++i) work[static_cast<size_t>(4 + i)] = static_cast<float>(i);
  Reflection(work.data() + 4, work.data() + 7);
  const std::vector<float> expected = {2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1};
  EXPECT_EQ(work, expected);
}

TEST(ReflectionTest, LanesExtendEachLaneLikeOneLine) {
  std::mt19937 rng(11);
  const int lanes = 5;
  for (int n : {4, 8, 16, 36}) {
    std::vector<std::vector<float>> lines;
    std::vector<float> work(static_cast<size_t>((n + 8) * lanes), 0.0f);
    for (int l = 0; l < lanes; ++l) {
      lines.push_back(Random_Line(rng, n));
      for (int i = 0; i < n; ++i) work[static_cast<size_t>((i + 4) * lanes + l)] = lines.back()[static_cast<size_t>(i)];
    }
    Reflect_Lanes(work.data() + 4 * lanes, work.data() + (n + 3) * lanes, lanes);
    for (int l = 0; l < lanes; ++l) {
      const std::vector<float> one = Reflected_Work(lines[static_cast<size_t>(l)]);
      for (int i = 0; i < n + 8; ++i)
        ASSERT_EQ(work[static_cast<size_t>(i * lanes + l)], one[static_cast<size_t>(i)]) << n << " " << l << " " << i;
    }
  }
}

TEST(AnalysisKernel, MatchesDirectConvolutionBitForBit) {
  std::mt19937 rng(1);
  for (int n : Line_Lengths) {
    for (Ext gain : {1.0L, Smoothing_Gain(3, 0), Smoothing_Gain(7, 2)}) {
      for (int trial = 0; trial < 20; ++trial) {
        const std::vector<float> line = Random_Line(rng, n);
        const std::vector<float> work = Reflected_Work(line);
        std::vector<float> out(line.size());
        Analysis_Line(work.data() + 4, n, gain, out.data(), 1);
        ASSERT_TRUE(Same_Bits(out, Direct_Analysis(line, gain))) << "length " << n;
      }
    }
  }
}

TEST(SynthesisKernel, MatchesDirectConvolutionBitForBit) {
  std::mt19937 rng(2);
  for (int n : Line_Lengths) {
    for (int trial = 0; trial < 20; ++trial) {
      const std::vector<float> interleaved = Random_Line(rng, n);
      const std::vector<float> work = Reflected_Work(interleaved);
      std::vector<float> out(interleaved.size());
      Synthesis_Line(work.data() + 4, n, out.data(), 1);
      ASSERT_TRUE(Same_Bits(out, Direct_Synthesis(interleaved))) << "length " << n;
    }
  }
}

// Random lines almost never tell long double sums from double ones. These do: the taps of distance 2
// times 3 have 25 significant bits, so they lie exactly halfway between two floats, and a term of
// about 2^-60 beside them survives in a long double sum but not in a double one, deciding the rounding.
TEST(KernelPrecision, ExtendedSumsDecideHalfwayOutputs) {
  for (float sign : {1.0f, -1.0f}) {
    const float t = sign * std::ldexp(1.0f, -60);
    // low(0) of the analysis and the even output 0 of the synthesis: centre t, distance-2 pair 1.5 + 1.5.
    const std::vector<float> even_line = {t, 0, 1.5f, 0, 0, 0, 0, 0};
    // high(0) and the odd output 1: centre 0, distance-1 pair t + 0, distance-2 pair 0 + 3, the rest 0.
    const std::vector<float> odd_line = {t, 0, 0, 3, 0, -3, 0, 0};
    const std::vector<float> even_work = Reflected_Work(even_line), odd_work = Reflected_Work(odd_line);
    std::vector<float> analysed(8), synthesised(8);

    Analysis_Line(even_work.data() + 4, 8, 1.0L, analysed.data(), 1);
    EXPECT_EQ(analysed, Direct_Analysis(even_line, 1.0L));
    Analysis_Line(odd_work.data() + 4, 8, 1.0L, analysed.data(), 1);
    EXPECT_EQ(analysed, Direct_Analysis(odd_line, 1.0L));
    Synthesis_Line(even_work.data() + 4, 8, synthesised.data(), 1);
    EXPECT_EQ(synthesised, Direct_Synthesis(even_line));
    Synthesis_Line(odd_work.data() + 4, 8, synthesised.data(), 1);
    EXPECT_EQ(synthesised, Direct_Synthesis(odd_line));
  }
  // The cases do separate the precisions: for one sign of the small term a double sum rounds otherwise.
  int decided = 0;
  for (float sign : {1.0f, -1.0f}) {
    const double t = sign * std::ldexp(1.0, -60);
    const double low = (double)T_LowPass[0] * t + (double)T_LowPass[2] * 3.0;
    const long double low_ext = (Ext)T_LowPass[0] * (Ext)t + (Ext)T_LowPass[2] * 3.0L;
    decided += static_cast<float>(low) != static_cast<float>(low_ext);
  }
  EXPECT_EQ(decided, 1);
}

TEST(AnalysisKernel, WritesThroughAStride) {
  std::mt19937 rng(3);
  const int n = 16, stride = 3;
  const std::vector<float> line = Random_Line(rng, n);
  const std::vector<float> work = Reflected_Work(line);
  std::vector<float> out(static_cast<size_t>(n * stride), 7.0f);
  Analysis_Line(work.data() + 4, n, 1.0L, out.data(), stride);
  const std::vector<float> direct = Direct_Analysis(line, 1.0L);
  for (int i = 0; i < n * stride; ++i) {
    if (i % stride == 0)
      EXPECT_EQ(out[static_cast<size_t>(i)], direct[static_cast<size_t>(i / stride)]);
    else
      EXPECT_EQ(out[static_cast<size_t>(i)], 7.0f) << "wrote between outputs at " << i;
  }
}

// The lane kernels must give every lane exactly what the one-line kernels give it.
TEST(LaneKernels, AgreeWithOneLineKernels) {
  std::mt19937 rng(4);
  const int lanes = 7;
  const Ext gain = Smoothing_Gain(5, 1);
  for (int n : {4, 8, 16, 36, 88}) {
    std::vector<float> interleaved(static_cast<size_t>((n + 8) * lanes), 0.0f);
    std::vector<std::vector<float>> lines;
    for (int l = 0; l < lanes; ++l) {
      lines.push_back(Random_Line(rng, n));
      for (int i = 0; i < n; ++i) interleaved[static_cast<size_t>((i + 4) * lanes + l)] = lines.back()[static_cast<size_t>(i)];
    }
    Reflect_Lanes(interleaved.data() + 4 * lanes, interleaved.data() + (n + 3) * lanes, lanes);
    const ptrdiff_t stride = lanes + 2; // room between output positions
    std::vector<float> analysed(static_cast<size_t>(n * stride)), synthesised(static_cast<size_t>(n * stride));
    Analysis_Lanes(interleaved.data() + 4 * lanes, n, lanes, gain, analysed.data(), stride);
    Synthesis_Lanes(interleaved.data() + 4 * lanes, n, lanes, synthesised.data(), stride);
    for (int l = 0; l < lanes; ++l) {
      const std::vector<float> work = Reflected_Work(lines[static_cast<size_t>(l)]);
      std::vector<float> a(static_cast<size_t>(n)), s(static_cast<size_t>(n));
      Analysis_Line(work.data() + 4, n, gain, a.data(), 1);
      Synthesis_Line(work.data() + 4, n, s.data(), 1);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(analysed[static_cast<size_t>(i * stride + l)], a[static_cast<size_t>(i)]) << n << " " << l << " " << i;
        ASSERT_EQ(synthesised[static_cast<size_t>(i * stride + l)], s[static_cast<size_t>(i)]) << n << " " << l << " " << i;
      }
    }
  }
}

// Analysis then interleaving then synthesis gives the line back (the taps are a biorthogonal pair).
TEST(LineRoundTrip, SynthesisUndoesAnalysis) {
  std::mt19937 rng(5);
  for (int n : {4, 8, 16, 64, 352}) {
    std::vector<float> line = Random_Line(rng, n);
    for (float &v : line) v = std::round(v / 16.0f) + 128.0f;
    const std::vector<float> work = Reflected_Work(line);
    std::vector<float> bands(line.size());
    Analysis_Line(work.data() + 4, n, 1.0L, bands.data(), 1);
    std::vector<float> interleaved(line.size());
    for (int s = 0; s < n / 2; ++s) {
      interleaved[static_cast<size_t>(2 * s)] = bands[static_cast<size_t>(s)];
      interleaved[static_cast<size_t>(2 * s + 1)] = bands[static_cast<size_t>(n / 2 + s)];
    }
    const std::vector<float> again = Reflected_Work(interleaved);
    std::vector<float> out(line.size());
    Synthesis_Line(again.data() + 4, n, out.data(), 1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[static_cast<size_t>(i)], line[static_cast<size_t>(i)], 0.002) << n << " " << i;
  }
}

TEST(SmoothingGain, LevelGainsAndTheirReciprocals) {
  struct Case {
    int smoothing, level;
    double gain;
  };
  const Case cases[] = {{0, 0, 1.0},    {0, 2, 1.0},    {1, 0, 1.4},    {1, 1, 1.26667},
                        {1, 2, 1.13333}, {7, 0, 3.8},    {7, 1, 2.86667}, {7, 2, 1.93333}};
  for (const Case &c : cases) {
    EXPECT_NEAR((double)Smoothing_Gain(c.smoothing, c.level), c.gain, 1e-5) << c.smoothing << " " << c.level;
    EXPECT_NEAR((double)(Smoothing_Gain(c.smoothing, c.level) * Smoothing_Inverse(c.smoothing, c.level)), 1.0, 1e-15);
  }
  // No smoothing leaves the low outputs exactly as summed.
  EXPECT_EQ(Smoothing_Gain(0, 1), 1.0L);
  EXPECT_EQ(Smoothing_Inverse(0, 1), 1.0L);
  // 0.8 enters as the float nearest to it, not as the exact decimal.
  EXPECT_EQ(Smoothing_Gain(1, 0), 1.0L + (Ext)0.8f / 2);
  EXPECT_NE(Smoothing_Gain(1, 0), 1.0L + 0.8L / 2);
}

TEST(LowestMean, SplitIntoMeanAndShift) {
  struct Case {
    Ext a;
    int mean, shift;
  };
  const Case cases[] = {
      {2896.4L, 724, 1},        // constant 128
      {5770.1L, 361, 2},        // constant 255
      {22.63L, 23, 0},          // constant 1
      {1000.0L, 1000, 0},       // exactly 1000 is kept
      {1000.0001L, 250, 1},     // just above is quartered
      {999.5L, 1000, 0},        // rounds up to the limit
      {999.4L, 999, 0},         // the limit is inclusive
      {4000.0000001L, 1000, 1}, // the quarter is rounded to float (1000 exactly) before the test
      {0.49L, 0, 0},
  };
  for (const Case &c : cases) {
    int shift = -1;
    EXPECT_EQ(Split_Lowest_Mean(c.a, &shift), c.mean) << (double)c.a;
    EXPECT_EQ(shift, c.shift) << (double)c.a;
  }
  EXPECT_EQ(Removed_Mean(724, 1), 2896.0f);
  EXPECT_EQ(Removed_Mean(361, 2), 5776.0f);
  EXPECT_EQ(Removed_Mean(23, 0), 23.0f);
  EXPECT_EQ(Removed_Mean(1000, 15), 1000.0f * 1073741824.0f);
}

// Fast and plain spatial stages over raw volumes: the same bits for every shape and smoothing.
struct Stage_Case {
  int px, py, pz, frames, smoothing;
};

void PrintTo(const Stage_Case &c, std::ostream *os) {
  *os << c.px << "x" << c.py << "x" << c.pz << " frames " << c.frames << " smoothing " << c.smoothing;
}

class SpatialStages : public ::testing::TestWithParam<Stage_Case> {};

TEST_P(SpatialStages, FastFormsMatchThePlainForms) {
  const Stage_Case c = GetParam();
  std::mt19937 rng(static_cast<unsigned>(c.px * 7 + c.py * 3 + c.frames + c.smoothing));
  const size_t count = static_cast<size_t>(c.px) * static_cast<size_t>(c.py) * static_cast<size_t>(c.pz);
  std::vector<float> fast = Random_Line(rng, static_cast<int>(count));
  std::vector<float> plain = fast;
  const Volume_View vf{fast.data(), c.px, c.py, c.pz, c.frames};
  const Volume_View vp{plain.data(), c.px, c.py, c.pz, c.frames};
  std::vector<float> work_fast(Spatial_Work_Size(vf)), work_plain(Spatial_Reference_Work_Size(vp));

  Forward_Spatial(vf, 3, c.smoothing, work_fast.data());
  Forward_Spatial_Reference(vp, 3, c.smoothing, work_plain.data());
  ASSERT_TRUE(Same_Bits(fast, plain)) << "forward";

  Inverse_Spatial(vf, 3, c.smoothing, work_fast.data());
  Inverse_Spatial_Reference(vp, 3, c.smoothing, work_plain.data());
  ASSERT_TRUE(Same_Bits(fast, plain)) << "inverse";
}

INSTANTIATE_TEST_SUITE_P(Shapes, SpatialStages,
                         ::testing::Values(Stage_Case{64, 64, 16, 16, 0}, Stage_Case{144, 128, 16, 16, 1},
                                           Stage_Case{176, 144, 16, 16, 7}, Stage_Case{80, 208, 16, 16, 3},
                                           Stage_Case{96, 64, 16, 13, 2}, // frames below pz
                                           Stage_Case{64, 96, 8, 8, 7}),
                         [](const ::testing::TestParamInfo<Stage_Case> &param_info) {
                           const Stage_Case &c = param_info.param;
                           return std::to_string(c.px) + "x" + std::to_string(c.py) + "x" + std::to_string(c.pz) +
                                  "_frames" + std::to_string(c.frames) + "_s" + std::to_string(c.smoothing);
                         });

TEST(TemporalStages, MatchDirectFormulasOnEveryPosition) {
  std::mt19937 rng(6);
  const int px = 8, py = 8, pz = 16;
  std::vector<float> volume = Random_Line(rng, px * py * pz);
  const std::vector<float> original = volume;
  const Volume_View v{volume.data(), px, py, pz, pz};
  std::vector<float> work(Temporal_Work_Size(v));
  Forward_Temporal(v, 3, work.data());
  for (int p = 0; p < px * py; ++p) {
    std::vector<float> line(original.begin() + p * pz, original.begin() + (p + 1) * pz);
    for (int n = 16; n >= 4; n /= 2) {
      std::vector<float> low(line.begin(), line.begin() + n);
      const std::vector<float> bands = Direct_Analysis(low, 1.0L);
      std::copy(bands.begin(), bands.end(), line.begin());
    }
    ASSERT_TRUE(Same_Bits(line, std::vector<float>(volume.begin() + p * pz, volume.begin() + (p + 1) * pz))) << p;
  }
  Inverse_Temporal(v, 3, work.data());
  for (size_t i = 0; i < volume.size(); ++i) ASSERT_NEAR(volume[i], original[i], 0.01) << i;
}

} // namespace
