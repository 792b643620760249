// bench_codec: one table of the codec's cost, stage by stage, for several sequences and rates: CPU
// seconds of each encoder and decoder stage (best of several runs), ns per sample of the transforms, ns
// per coded byte and per operation of the coder, the arithmetic decoder's own cost per operation (the
// floor of the coder's), peak memory of a whole encode and a whole decode with comparison (each
// run alone in a child process), and the speed-up of each fast kernel over its plain twin in the same run.
//
//   bench_codec DIR [SIZE]     (DIR holds the sequences s352 and hd written by make_sequence; SIZE, s352
//                               or hd, measures that size alone)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "plain_sides.h"
#include "plain_twins.h"
#include "compressed_layout.h"
#include "sequence_compare.h"
#include "sequence_output.h"
#include "raster_volume.h"
#include "arithmetic_coder_files.h"

using namespace lossy_gray::detail;

namespace {

struct Case {
  const char *keyword;
  float rate;
  int repeats;     // runs of each measurement; the fastest counts
  bool twins;      // also time the plain twins
  bool timed;      // time the stages (a memory-only case does not)
};

const Case Cases[] = {
    {"s352", 0.1f, 5, true, true}, {"s352", 1.0f, 5, true, true}, {"s352", 4.0f, 3, true, true},
    {"hd", 1.0f, 3, false, true},  {"hd", 4.0f, 1, false, false},
};
constexpr int Case_Count = sizeof Cases / sizeof Cases[0];

enum Row {
  Enc_Read, Enc_Transform, Enc_Pyramid, Enc_Coding, Enc_Total,
  Dec_Size, Dec_Decoding, Dec_Recover, Dec_Compare, Dec_Total,
  Ns_Transform, Ns_Recover, Ns_Enc_Byte, Ns_Dec_Byte, Ops_Per_Byte, Ns_Dec_Op,
  Peak_Enc, Peak_Dec,
  Up_Read, Up_Enc_Coding, Up_Dec_Decoding, Up_Store, Up_Mse,
  Row_Count
};
const char *const Row_Names[Row_Count] = {
    "encode: read frames (s)", "encode: transform (s)", "encode: max pyramid (s)", "encode: coding (s)",
    "encode: total (s)", "decode: size volume (s)", "decode: decoding (s)", "decode: recover (s)",
    "decode: compare (s)", "decode+compare: total (s)", "transform (ns/sample)", "recover (ns/sample)",
    "coder, encode (ns/coded byte)", "coder, decode (ns/coded byte)",
    "coder operations (symbols and bits) per coded byte", "coder, decode (ns/operation)", "peak memory, encode (MB)",
    "peak memory, decode+compare (MB)", "fast/plain: read frames (x)", "fast/plain: encoder coding (x)", "fast/plain: decoder coding (x)",
    "fast/plain: written pixels (x)", "fast/plain: error sums (x)"};

typedef std::vector<unsigned char> Bytes;

std::string Dir;
std::string Keyword(const Case &c) { return Dir + "/" + c.keyword; }

// Runs f and returns the CPU seconds it took.
double Timed(const std::function<void()> &f) {
  const double t0 = Cpu_Seconds();
  f();
  return Cpu_Seconds() - t0;
}

// One encode as enc3d runs it, stage by stage into t (Enc_* rows), in a session of the library's side or
// of the plain side (whose stages are found with the session's type); returns the file.
template <class Session> Bytes Encode_In(const Case &c, Kernels k, double *t) {
  auto session = std::make_unique<Session>();
  Session &s = *session;
  s.pel_bytes = 1;
  s.bit_rate = c.rate;
  const std::string key = Keyword(c);
  Quiet_Stdout quiet;
  t[Enc_Read] = Timed([&] {
    Set_Rate(s, Raster_Volume::Read_dim(s.image, key.c_str(), 1, 16));
    Raster_Volume::read_sequence(s.image, key.c_str(), 1, k);
  });
  t[Enc_Transform] = Timed([&] { Transform_Volume(s); });
  t[Enc_Pyramid] = Timed([&] { Compute_Maxima(s); });
  t[Enc_Coding] = Timed([&] {
    s.data_file.open_memory();
    Code_Volume(s);
    s.data_file.close_memory();
  });
  t[Enc_Total] = t[Enc_Read] + t[Enc_Transform] + t[Enc_Pyramid] + t[Enc_Coding];
  return s.data_file.take_bytes();
}

Bytes Encode(const Case &c, Kernels k, double *t) {
  return k == Kernels::plain ? Encode_In<enc_plain::Coding_Session>(c, k, t) : Encode_In<enc_side::Coding_Session>(c, k, t);
}

// One decode and comparison as dec3d runs them, stage by stage into t (Dec_* rows), in a session of the
// library's side or of the plain side: the coded bytes read from file, or (path given) streamed from
// the file at path, as dec3d reads them.
template <class Session>
void Decode_In(const Case &c, const Bytes &file, double *t, long *bytes_used, long *operations, const char *path) {
  auto session = std::make_unique<Session>();
  Session &s = *session;
  const std::string key = Keyword(c);
  Quiet_Stdout quiet;
  t[Dec_Size] = Timed([&] {
    if (path != nullptr)
      Open_File(s.data_file, path);
    else
      s.data_file.open_memory(file.data(), file.size());
    Read_Header_Fields(s);
    Check_Header(s, 0);
    s.byte_budget = Byte_Budget(c.rate, s.rate_mult);
    Size_Volume(s, 1, 16);
  });
  t[Dec_Decoding] = Timed([&] {
    s.Process_Image();
    s.data_file.close_file();
  });
  // The inverse transform writes the samples as the library's decode does; the comparison reads them.
  lossy_gray::Group frames;
  t[Dec_Recover] = Timed([&] { s.image.recover_frames(frames); });
  t[Dec_Compare] = Timed([&] { Compare_Sequence(frames, 1, key.c_str(), 255.0f); });
  t[Dec_Total] = t[Dec_Size] + t[Dec_Decoding] + t[Dec_Recover] + t[Dec_Compare];
  *bytes_used = s.data_file.bytes_used();
  if (operations != nullptr) *operations = s.data_file.symbols_decoded();
}

void Decode(const Case &c, const Bytes &file, Kernels k, double *t, long *bytes_used, long *operations = nullptr,
            const char *path = nullptr) {
  if (k == Kernels::plain)
    Decode_In<dec_plain::Coding_Session>(c, file, t, bytes_used, operations, path);
  else
    Decode_In<dec_side::Coding_Session>(c, file, t, bytes_used, operations, path);
}

// Peak resident memory (MB) of f run alone in a child process.
double Peak_MB(const std::function<void()> &f) {
  std::fflush(stdout);
#if defined(__GLIBC__)
  // The child starts with the pages this process holds: the heap freed by earlier runs goes back first.
  malloc_trim(0);
#endif
  const pid_t child = fork();
  if (child == 0) {
    f();
    std::_Exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Keep_Best(double *best, const double *t, int first, int last, bool initial) {
  for (int r = first; r <= last; ++r) best[r] = initial ? t[r] : std::min(best[r], t[r]);
}

// The written pixels and error sums of a decoded volume, fast against plain: speed-ups into v.
void Output_Twins(const Case &c, const Bytes &file, double *v) {
  auto session = std::make_unique<dec_side::Coding_Session>();
  dec_side::Coding_Session &s = *session;
  s.data_file.open_memory(file.data(), file.size());
  dec_side::Read_Header_Fields(s);
  dec_side::Check_Header(s, 0);
  dec_side::Decode_Volume(s, c.rate);
  s.data_file.close_file();
  s.image.recover();
  lossy_gray::Group fast, plain;
  double store_fast = 1e30, store_plain = 1e30, mse_fast = 1e30, mse_plain = 1e30;
  const size_t pixels = static_cast<size_t>(s.dimension.x) * static_cast<size_t>(s.dimension.y);
  volatile float sink = 0;
  for (int r = 0; r < c.repeats; ++r) {
    store_fast = std::min(store_fast, Timed([&] { s.image.store(fast); }));
    store_plain = std::min(store_plain, Timed([&] { Store_Plain(s.image, plain); }));
    // The original frames are stood in for by the plain written pixels: the same sums of squares.
    mse_fast = std::min(mse_fast, Timed([&] {
                          for (int n = 0; n < 16; ++n) sink = sink + Frame_MSE(fast.frame(n), plain.frame(n ^ 1), pixels);
                        }));
    mse_plain = std::min(mse_plain, Timed([&] {
                           for (int n = 0; n < 16; ++n)
                             sink = sink + Frame_MSE_Plain(fast.frame(n), plain.frame(n ^ 1), pixels);
                         }));
  }
  v[Up_Store] = store_plain / std::max(store_fast, 1e-9);
  v[Up_Mse] = mse_plain / std::max(mse_fast, 1e-9);
}

void Measure(const Case &c, double *v) {
  for (int r = 0; r < Row_Count; ++r) v[r] = -1;
  double t[Row_Count];
  Bytes file;
  long bytes_used = 0, operations = 0;
  if (c.timed) {
    for (int r = 0; r < c.repeats; ++r) {
      file = Encode(c, Kernels::fast, t);
      Keep_Best(v, t, Enc_Read, Enc_Total, r == 0);
      Decode(c, file, Kernels::fast, t, &bytes_used, &operations);
      Keep_Best(v, t, Dec_Size, Dec_Total, r == 0);
    }
    const double samples = 16.0 * (c.keyword[0] == 'h' ? 1920.0 * 1088.0 : 352.0 * 288.0);
    v[Ns_Transform] = 1e9 * v[Enc_Transform] / samples;
    v[Ns_Recover] = 1e9 * v[Dec_Recover] / samples;
    v[Ns_Enc_Byte] = 1e9 * v[Enc_Coding] / static_cast<double>(file.size());
    v[Ns_Dec_Byte] = 1e9 * v[Dec_Decoding] / static_cast<double>(bytes_used);
    v[Ops_Per_Byte] = static_cast<double>(operations) / static_cast<double>(bytes_used);
    v[Ns_Dec_Op] = 1e9 * v[Dec_Decoding] / static_cast<double>(operations);
  } else {
    file = Encode(c, Kernels::fast, t);
  }
  if (c.twins) {
    double read_plain = 1e30, enc_plain = 1e30, dec_plain = 1e30;
    for (int r = 0; r < c.repeats; ++r) {
      const Bytes plain_file = Encode(c, Kernels::plain, t);
      if (plain_file != file) {
        std::fprintf(stderr, "bench_codec: the plain twins coded other bytes\n");
        std::exit(1);
      }
      read_plain = std::min(read_plain, t[Enc_Read]);
      enc_plain = std::min(enc_plain, t[Enc_Coding]);
      Decode(c, file, Kernels::plain, t, &bytes_used);
      dec_plain = std::min(dec_plain, t[Dec_Decoding]);
    }
    v[Up_Read] = read_plain / v[Enc_Read];
    v[Up_Enc_Coding] = enc_plain / v[Enc_Coding];
    v[Up_Dec_Decoding] = dec_plain / v[Dec_Decoding];
    Output_Twins(c, file, v);
  }
  v[Peak_Enc] = Peak_MB([&] { Encode(c, Kernels::fast, t); });
  // The decode's peak as dec3d's: the coded bytes from a file, and none left in this process for the
  // child to carry.
  const std::string path = Dir + "/peak_decode_" + c.keyword + ".cmp";
  FILE *out = std::fopen(path.c_str(), "wb");
  const bool written = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (out == nullptr || std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "bench_codec: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  Bytes().swap(file);
  v[Peak_Dec] = Peak_MB([&] { Decode(c, file, Kernels::fast, t, &bytes_used, nullptr, path.c_str()); });
  std::remove(path.c_str());
}

// CPU ns per decode_symbol of the arithmetic decoder alone, on a stream of `count` symbols of a model
// of `symbols` symbols whose first symbol has probability 0.8 (the rest equally likely): what every
// coded decision costs before the tree coder does anything.
double Arithmetic_Ns_Per_Operation(int symbols, int count) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> other(1, symbols - 1);
  std::vector<int> message(static_cast<size_t>(count));
  for (int &m : message) m = u(rng) < 0.8 ? 0 : other(rng);
  Adaptive_Model model(symbols);
  Encoder e;
  e.open_memory();
  for (const int m : message) e.code_symbol(m, model);
  e.close_memory();
  const Bytes file = e.take_bytes();
  double best = 1e30;
  volatile int sink = 0;
  for (int r = 0; r < 3; ++r) {
    model.reset();
    Decoder d;
    d.open_memory(file.data(), file.size());
    best = std::min(best, Timed([&] {
                      for (int i = 0; i < count; ++i) sink = sink + d.decode_symbol(model);
                    }));
    d.close_file();
  }
  return 1e9 * best / count;
}

// The speed targets, with the figures the work began from and those of its first part beside
// this run's (a size not measured in this run shows "-").
void Print_Targets(const std::vector<std::vector<double>> &values, double binary_ns) {
  struct Target {
    const char *name;
    int case_index, rows[2]; // rows of values[case_index]; rows[1] < 0: one figure
    const char *start, *earlier, *target;
    const char *format;
  };
  const Target targets[] = {
      {"352x288x16, 1 bpp: encode / decode+compare (s)", 1, {Enc_Total, Dec_Total}, "0.155 / 0.149", "0.035 / 0.037",
       "0.050 / 0.050", "%.3f"},
      {"352x288x16, 0.1 bpp: encode / decode+compare (s)", 0, {Enc_Total, Dec_Total}, "0.036 / 0.033",
       "0.011 / 0.013", "0.015 / 0.015", "%.3f"},
      {"1920x1080x16, 1 bpp: encode / decode+compare (s)", 3, {Enc_Total, Dec_Total}, "3.49 / 3.52", "1.112 / 1.101",
       "1.0 / 1.0", "%.3f"},
      {"arithmetic decoder, binary model (ns per decision)", -1, {-1, -1}, "63", "16.2", "15", "%.1f"},
      {"coder, 352x288x16 1 bpp (ns per coded byte, encode / decode)", 1, {Ns_Enc_Byte, Ns_Dec_Byte}, "561 / 591",
       "130 / 124", "150", "%.0f"},
      {"1920x1080x16, 4 bpp: peak memory of a decode (MB)", 4, {Peak_Dec, -1}, "297", "271", "250", "%.0f"},
  };
  std::printf("\n| figure | when the work began | its first part | this run | target |\n|---|---|---|---|---|\n");
  for (const Target &t : targets) {
    std::string now;
    auto add = [&](double x) {
      char text[32];
      if (x < 0)
        std::snprintf(text, sizeof text, "-");
      else
        std::snprintf(text, sizeof text, t.format, x);
      now += text;
    };
    if (t.case_index < 0) {
      add(binary_ns);
    } else {
      add(values[static_cast<size_t>(t.case_index)][static_cast<size_t>(t.rows[0])]);
      if (t.rows[1] >= 0) {
        now += " / ";
        add(values[static_cast<size_t>(t.case_index)][static_cast<size_t>(t.rows[1])]);
      }
    }
    std::printf("| %s | %s | %s | %s | %s |\n", t.name, t.start, t.earlier, now.c_str(), t.target);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s DIR [s352|hd]\n", argv[0]);
    return 2;
  }
  Dir = argv[1];
  const std::string only = argc == 3 ? argv[2] : "";
  std::vector<std::vector<double>> values(Case_Count, std::vector<double>(Row_Count, -1));
  for (int k = 0; k < Case_Count; ++k)
    if (only.empty() || only == Cases[k].keyword) Measure(Cases[k], values[k].data());

  std::printf("| stage | ");
  for (const Case &c : Cases)
    std::printf("%s %g bpp | ", c.keyword[0] == 'h' ? "1920x1080x16" : "352x288x16", static_cast<double>(c.rate));
  std::printf("\n|---|");
  for (int k = 0; k < Case_Count; ++k) std::printf("---|");
  std::printf("\n");
  for (int r = 0; r < Row_Count; ++r) {
    std::printf("| %s | ", Row_Names[r]);
    for (int k = 0; k < Case_Count; ++k) {
      const double x = values[k][r];
      if (x < 0)
        std::printf("- | ");
      else if (r == Ops_Per_Byte || r == Ns_Dec_Op)
        std::printf("%.1f | ", x);
      else if (r >= Ns_Transform && r <= Peak_Dec)
        std::printf("%.0f | ", x);
      else if (r >= Up_Read)
        std::printf("%.2f | ", x);
      else
        std::printf("%.3f | ", x);
    }
    std::printf("\n");
  }
  std::printf("CPU seconds are the fastest of %d runs (%d for 1920x1080); peak memory is the resident maximum of "
              "one run in a child process.\n",
              Cases[0].repeats, Cases[3].repeats);
  const double binary_ns = Arithmetic_Ns_Per_Operation(2, 4000000);
  std::printf("Arithmetic decoder alone (ns/operation): %.1f for 2 symbols, %.1f for 16, %.1f for 256.\n", binary_ns,
              Arithmetic_Ns_Per_Operation(16, 2000000), Arithmetic_Ns_Per_Operation(256, 1000000));
  Print_Targets(values, binary_ns);
  return 0;
}
