// Adaptive arithmetic coding with 16-bit code values: the adaptive frequency model, the encoder that
// writes a compressed file and the decoder that reads it back. The per-symbol paths are inline here
// because they run once per coded decision; opening, closing, halving and failures live in arithmetic_coder.cpp.
#ifndef LG_ARITHMETIC_CODER_H
#define LG_ARITHMETIC_CODER_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "kernel_choice.h"

namespace lossy_gray::detail {

class Encoder;
class Decoder;
class Adaptive_Model_Probe; // test-only access to the interval functions

// Code-value thresholds shared by encoder and decoder: the full interval is 0 to 0xFFFF.
// The per-symbol steps are inlined into every coder loop, also where the compiler would weigh their size.
#if defined(__GNUC__)
#define LG_PER_SYMBOL inline __attribute__((always_inline))
#else
#define LG_PER_SYMBOL inline
#endif

} // namespace lossy_gray::detail

namespace lossy_gray::detail::aritcode {
constexpr int FIRST_QTR = 0x4000;
constexpr int HALF = 0x8000;
constexpr int THIRD_QTR = 0xC000;
constexpr int TOP_VALUE = 0xFFFF;
constexpr int MAX_SYMBOLS = 1024;
constexpr int MAX_TOTAL = 16383; // keeps every symbol's share of a renormalised interval non-empty
constexpr int MAX_RAW_BITS = 14; // widest word of code_bits/decode_bits
constexpr int STREAM_BUFFER_BYTES = 1 << 16;

// The low 16 bits of x in reverse order: code values hold their bits most significant first, the
// stream's bytes least significant first.
struct Bit_Reversal {
  unsigned char of_byte[256];
};
constexpr Bit_Reversal Build_Bit_Reversal() {
  Bit_Reversal t{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1) << (7 - k);
    t.of_byte[b] = static_cast<unsigned char>(r);
  }
  return t;
}
inline constexpr Bit_Reversal bit_reversal = Build_Bit_Reversal();
inline unsigned Reverse16(unsigned x) {
  return static_cast<unsigned>(bit_reversal.of_byte[x & 0xFF]) << 8 | bit_reversal.of_byte[(x >> 8) & 0xFF];
}

// Renormalisation in runs. Between operations low < HALF <= high fails only in the leading bits both
// ends share (each shifted out as one settled bit) followed by the bits where low reads 1 and high 0
// just below the top (each an underflow step); nothing else can follow an underflow step.
// Settled bits: the leading bits low and high share, 0 to 16.
inline int Settled_Bits(int low, int high) {
  return __builtin_clz((static_cast<unsigned>(low ^ high) << 16) | 0x8000u);
}
// Underflow steps once the top bits differ: the run of bits from bit 14 down where low has 1, high 0.
inline int Underflow_Steps(int low, int high) {
  return __builtin_clz(~(static_cast<unsigned>(low & ~high & 0x7FFF) << 17));
}
// low and high after n settled bits: 0s come in below low, 1s below high.
inline void Shift_Settled(int n, int *low, int *high) {
  const unsigned ones = (1u << n) - 1;
  *low = static_cast<int>((static_cast<unsigned>(*low) << n) & 0xFFFFu);
  *high = static_cast<int>(((static_cast<unsigned>(*high) << n) | ones) & 0xFFFFu);
}
// low and high after m underflow steps: bits 14 .. 15 - m leave, bit 15 stays.
inline void Shift_Underflow(int m, int *low, int *high) {
  const unsigned ones = (1u << m) - 1;
  *low = static_cast<int>((static_cast<unsigned>(*low) << m) & 0x7FFFu);
  *high = static_cast<int>(((static_cast<unsigned>(*high) << m) & 0x7FFFu) | 0x8000u | ones);
}

// Reciprocals of every model total d, as m = ceil(2^64 / d): for 0 <= a < 2^64 / d, the integer
// quotient a / d is the high word of the 128-bit product a m. (a m / 2^64 = a / d + a e / (d 2^64) with
// e = m d - 2^64 < d: the excess is below 1 / d, and a quotient that is not whole lies at least 1 / d
// below the next integer.) The coders' products a = range * count stay below 2^31.
struct Reciprocal_Table {
  uint64_t of_total[MAX_TOTAL + 1];
};
constexpr Reciprocal_Table Build_Reciprocal_Table() {
  Reciprocal_Table t{};
  for (uint64_t d = 2; d <= MAX_TOTAL; ++d) t.of_total[d] = ~uint64_t{0} / d + 1; // totals are at least 2
  return t;
}
inline constexpr Reciprocal_Table reciprocals = Build_Reciprocal_Table();

// a / d for the d whose reciprocal is m (a < 2^31).
inline int Quotient(unsigned a, uint64_t m) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  return static_cast<int>((static_cast<Wide>(a) * m) >> 64);
#else
  // The same high word from 32-bit halves: a m = a m_high 2^32 + a m_low.
  const uint64_t low = (static_cast<uint64_t>(a) * (m & 0xFFFFFFFFu)) >> 32;
  return static_cast<int>((static_cast<uint64_t>(a) * (m >> 32) + low) >> 32);
#endif
}
} // namespace lossy_gray::detail::aritcode

namespace lossy_gray::detail {

// Adaptive counts over an alphabet of 2 to 1024 symbols, kept sorted by decreasing count.
class Adaptive_Model {
public:
  Adaptive_Model();
  // Same as the empty model followed by set_symbols(s).
  explicit Adaptive_Model(int s);
  ~Adaptive_Model();
  Adaptive_Model(const Adaptive_Model &) = delete;
  Adaptive_Model &operator=(const Adaptive_Model &) = delete;

  // Gives the model s symbols (2 to 1024) and resets it; reallocates only when s changes.
  void set_symbols(int s);
  // Equal counts, symbol s at index s + 1; nothing happens while the model has no alphabet.
  void reset();

  // Read-only views for checks. Each array has symbols() + 1 entries (none while symbols() is 0).
  int symbols() const { return nsb; }
  int max_frequency() const { return max_f; }
  const int *cumulative() const { return cum_f; }
  const int *frequencies() const { return freq; }
  const int *index_to_symbol() const { return indx_to_sb; }
  const int *symbol_to_index() const { return sb_to_indx; }

private:
  friend class Encoder;
  friend class Decoder;
  friend class Adaptive_Model_Probe;

  // Narrows [*l, *h] to the share of `symbol` under the current counts, then counts the symbol.
  void new_interval(int symbol, int *l, int *h);
  // The same with the count update walking the run of equal counts one index at a time (plain twin).
  void new_interval_plain(int symbol, int *l, int *h);
  // Returns the symbol whose share of [*l, *h] holds `value` (*l <= value <= *h), narrows [*l, *h] to
  // that share and counts the symbol.
  int select_symbol(int value, int *l, int *h);
  // The same with the search from the most frequent symbol down, one index at a time (plain twin).
  int select_symbol_plain(int value, int *l, int *h);
  // new_interval and select_symbol for a model of two symbols (the caller checks): the one share
  // boundary inside the interval takes one quotient, and counting touches two entries.
  void new_interval_binary(int symbol, int *l, int *h);
  int select_binary(int value, int *l, int *h);
  void narrow_binary(int index, int *l, int *h) const;
  void update_binary(int index);
  // Index of the share that holds the scaled target: the smallest index i >= 1 with
  // cum_f[i] * range <= scaled. With scaled = (value - l + 1) total - 1 this is the share whose
  // cum_f[i] <= scaled / range (integer quotient), found without dividing.
  int find_index(int scaled, int range) const;
  // Index of the share that holds `target`: the smallest index i >= 1 with cum_f[i] <= target.
  int find_index_plain(int target) const;
  // Counts one occurrence of the symbol at `index`, halving first when the total has reached max_f.
  void update(int index);
  // The same result: the front of the run of equal counts is found by halving the run when it is long,
  // and the shares above grow in a loop the compiler can vectorise.
  void update_fast(int index);
  // The lowest index in 1..index whose count equals freq[index].
  int run_front(int index) const;
  // The symbols at indices i and index trade places (the one coded moves to the front of its run).
  void trade_places(int i, int index);
  void halve_counts();
  // Narrows [*l, *h] to the share at index with two integer divisions by the total (plain twin).
  void narrow(int index, int *l, int *h) const;
  // The same quotients as products with the total's reciprocal, kept by every change of the total.
  void narrow_fast(int index, int *l, int *h) const;
  // Sets reciprocal to the total's: called whenever cum_f[0] changes.
  void take_reciprocal();

  int max_f;       // total at which counts are halved: min(32 * nsb, 16383)
  int nsb;         // 0 (no alphabet) or 2..1024
  int *cum_f;      // cum_f[i] = sum of freq[k] for k > i; cum_f[0] = total <= max_f, cum_f[nsb] = 0
  int *freq;       // freq[1] >= ... >= freq[nsb] >= 1; freq[0] = 0 stops the run search at index 1
  int *indx_to_sb; // symbol held at index 1..nsb (inverse of sb_to_indx)
  int *sb_to_indx; // index of symbol 0..nsb-1
  uint64_t reciprocal; // ceil(2^64 / cum_f[0]): quotients by the total as products
  // The four arrays are consecutive parts of one block owned by the model, cum_f first.
};

// Where a streamed encoder hands its bytes as they are coded, and where a streamed decoder fetches them.
// The library codes in memory only and defines none (the tests' file forms are in testing/).
class Byte_Sink {
public:
  virtual ~Byte_Sink() = default;
  // False when the bytes did not all reach their destination.
  virtual bool write(const unsigned char *data, size_t n) = 0;
  // Ends the stream; false when that fails.
  virtual bool close() = 0;
};
class Byte_Source {
public:
  virtual ~Byte_Source() = default;
  // Up to n bytes into data; 0 at the end (or when nothing more can be read).
  virtual size_t read(unsigned char *data, size_t n) = 0;
};
// Make the sink or source once the coder has checked that it may open one; null when it cannot be made.
using Sink_Maker = std::function<std::unique_ptr<Byte_Sink>()>;
using Source_Maker = std::function<std::unique_ptr<Byte_Source>()>;

// Arithmetic encoder writing a direct ("o") or deferred ("S" + symbol count) compressed stream, into
// memory or into a sink. Coded bytes collect in memory; a streamed encoder hands them to its sink in
// blocks of STREAM_BUFFER_BYTES, so a failing device is met at the same points as through a stdio buffer.
class Encoder {
public:
  Encoder();
  // Closes a sink left open, handing it the bytes coded so far (as the process exit would).
  ~Encoder();
  Encoder(const Encoder &) = delete;
  Encoder &operator=(const Encoder &) = delete;

  // Direct mode into the sink made by make_sink, which receives the mark and the coded bytes.
  void open_stream(const Sink_Maker &make_sink);
  // Direct mode into memory: the mark, then the coded bytes, collect in bytes().
  void open_memory();
  // Deferred mode: codes into memory until close_stream(make_sink) or close_memory().
  void open_file();
  // Each coding step with the kernel set K fixed at compile time: the library runs the fast kernels (the
  // forms without K); the plain twins, which write the same bytes, are instantiated by the tests only.
  template <Kernels K> void code_symbol(int s, Adaptive_Model &model);
  void code_symbol(int s, Adaptive_Model &model) { code_symbol<Kernels::fast>(s, model); }
  // Codes the low `bits` bits (0 to 14) of word as one symbol of a uniform alphabet.
  template <Kernels K> void code_bits(int bits, int word);
  void code_bits(int bits, int word) { code_bits<Kernels::fast>(bits, word); }
  // Codes one equiprobable bit (1 when b is nonzero); returns the bit coded.
  template <Kernels K> int code_bit(int b);
  int code_bit(int b) { return code_bit<Kernels::fast>(b); }
  // Complete bytes of the final file so far, mark or prefix included.
  long bytes_used() const { return byte_counter; }
  long symbols_encoded() const { return symbol_counter; }
  // Direct mode: terminates the stream and closes its file, if any.
  void close_file();
  // Deferred mode: terminates the stream and hands the prefixed stream to the sink made by make_sink.
  void close_stream(const Sink_Maker &make_sink);
  // Either mode, in memory: terminates the stream; bytes() is then the whole file, prefix included.
  void close_memory();
  // The bytes of a memory stream (after closing: the whole file).
  const std::vector<unsigned char> &bytes() const { return coded; }
  std::vector<unsigned char> take_bytes() { return std::move(coded); }

private:
  void reset();
  void stop();
  template <Kernels K> void update_interval();
  void update_interval_fast();
  // Renormalisation one bit at a time (plain twin of the run-wise update_interval_fast).
  void update_interval_plain();
  void bit_plus_follow(int b);
  void output_bit(int b);
  // Writes k bits (0 to 16) of r, bit 0 first: as k calls of output_bit.
  void output_bits(unsigned r, int k);
  void put_byte(int b);
  void drain();
  void close_output_file();
  [[noreturn]] static void write_failure();

  std::unique_ptr<Byte_Sink> out_file; // sink of a streamed direct stream; null otherwise
  unsigned bit_buffer; // bits of the byte being assembled, first in bit 0; none above bits_held
  int bits_held;       // bits in bit_buffer, 0 to 7 between operations
  int closed;          // nonzero when no stream is open
  int temp;            // 1 in deferred mode, 0 in direct mode (mode of the last opening)
  long byte_counter;   // complete bytes of the final file
  long symbol_counter; // coding operations since opening
  int low;             // low < HALF <= high between operations,
  int high;            // and low < FIRST_QTR or high >= THIRD_QTR
  long bits_to_follow; // opposite bits owed after the next output bit
  std::vector<unsigned char> coded; // bytes not yet handed to out_file (all of them in memory)
};

// Arithmetic decoder reading either form written by Encoder, from a byte source or from memory.
class Decoder {
public:
  // mss_symbols of a direct-mode file: such a file carries no count, so it has no operation limit.
  static constexpr long NO_OPERATION_LIMIT = LONG_MAX;

  Decoder();
  ~Decoder();
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;

  // Opens the source made by make_source, of either form, read in blocks as needed, and reads the first
  // 16 code bits.
  void open_stream(const Source_Maker &make_source);
  // The same over size bytes at data, which must stay valid until the decoder closes.
  void open_memory(const unsigned char *data, size_t size);
  // Each decoding step with the kernel set K fixed at compile time, as the encoder's: the library runs
  // the fast kernels (the forms without K), the tests alone the plain twins.
  template <Kernels K> int decode_symbol(Adaptive_Model &model);
  int decode_symbol(Adaptive_Model &model) { return decode_symbol<Kernels::fast>(model); }
  // Returns the next word of `bits` bits (0 to 14).
  template <Kernels K> int decode_bits(int bits);
  int decode_bits(int bits) { return decode_bits<Kernels::fast>(bits); }
  template <Kernels K> int decode_bit();
  int decode_bit() { return decode_bit<Kernels::fast>(); }
  // Bytes fetched so far: mark, stored count, and every read, also those past the end of the file.
  long bytes_used() const { return byte_counter; }
  void close_file();
  // 1 when no file is open, which is how the end of a deferred-mode message shows.
  int end_of_file() const { return closed != 0; }
  long symbols_decoded() const { return symbol_counter; }
  // The stored count of a deferred-mode file, NO_OPERATION_LIMIT for a direct-mode file, 0 when closed.
  long message_symbols() const { return mss_symbols; }

  // Read-only views for checks.
  int code_value() const { return value; }
  int end_of_file_reads() const { return extra_bits; }

private:
  void start();
  template <Kernels K> void update_interval();
  void update_interval_fast();
  // Renormalisation one bit at a time (plain twin of the run-wise update_interval_fast).
  void update_interval_plain();
  // The next stream bit, fetching one byte at a time (plain twin of input_bits).
  int input_bit();
  // The next k stream bits (0 to 30), the first as the most significant, taken from the window at once.
  int input_bits(int k);
  // Puts the next byte of the source (0xFF past its end) below the bits of the window.
  void load_byte();
  // Loads bytes until the window holds at least 57 bits.
  void fill_window();
  // Counts the bytes that the bits just taken reached into, and the reads past the end among them.
  void count_fetched(int k);
  // The next byte of the source, or EOF past its end (a file is read in blocks as needed).
  int next_byte();
  bool refill();
  void read_past_end();

  std::unique_ptr<Byte_Source> in_file; // source being read; null for memory or when none is open
  const unsigned char *next; // unread bytes of the current block
  const unsigned char *end;
  std::vector<unsigned char> block; // current block of a file
  // Stream bits loaded ahead and not yet taken, the next one in bit 63 (a byte's first bit is its
  // lowest, so each byte enters reversed). Loading ahead changes nothing seen from outside: a byte
  // counts as fetched, and past the end as a read past the end, only when its first bit is taken.
  uint64_t window;
  int window_bits;     // bits held in window, 0 to 64
  int bit_index;       // bits of the last fetched byte not yet taken, 0 to 7
  long loaded;         // bytes_used() as it will be when every byte in the window has been fetched
  long stream_end;     // bytes_used() at the end of the source; NO_OPERATION_LIMIT until the end is met
  int extra_bits;      // reads made at end of file since opening, at most 14
  int ext_stop;        // 1 for a direct-mode file, 0 for a deferred-mode file
  int closed;          // nonzero when no file is open
  int low;             // low <= value <= high between operations
  int high;
  int value;           // the current 16 code bits, aligned with low and high
  long symbol_counter; // decoding operations since opening
  long byte_counter;   // bytes fetched since opening
  long mss_symbols;    // operation count at which the decoder closes itself; 0 after closing
};

// ---- Model: per-symbol paths ----

inline void Adaptive_Model::narrow(int index, int *l, int *h) const {
  // Products stay below 2^31: a range of at most 65536 times a total of at most 16383.
  const int range = *h - *l + 1;
  const int total = cum_f[0];
  *h = *l - 1 + (range * cum_f[index - 1]) / total;
  *l = *l + (range * cum_f[index]) / total;
}

inline void Adaptive_Model::take_reciprocal() {
  reciprocal = aritcode::reciprocals.of_total[cum_f[0]];
}

inline void Adaptive_Model::narrow_fast(int index, int *l, int *h) const {
  const int range = *h - *l + 1;
  const uint64_t r = reciprocal;
  *h = *l - 1 + aritcode::Quotient(static_cast<unsigned>(range * cum_f[index - 1]), r);
  *l = *l + aritcode::Quotient(static_cast<unsigned>(range * cum_f[index]), r);
}

inline void Adaptive_Model::trade_places(int i, int index) {
  // Local pointers: the compiler then knows the stores touch no member.
  int *const to_sb = indx_to_sb;
  int *const to_indx = sb_to_indx;
  const int moved_back = to_sb[i];
  const int coded = to_sb[index];
  to_sb[i] = coded;
  to_sb[index] = moved_back;
  to_indx[coded] = i;
  to_indx[moved_back] = index;
}

inline void Adaptive_Model::update(int index) {
  if (cum_f[0] == max_f) halve_counts();
  // Front of the run of equal counts; freq[0] = 0 ends the walk at index 1 at the latest.
  int i = index;
  const int count = freq[index];
  while (freq[i - 1] == count) --i;
  if (i < index) trade_places(i, index);
  ++freq[i];
  for (int j = 0; j < i; ++j) ++cum_f[j]; // every share above index i grows by one
  take_reciprocal();
}

inline int Adaptive_Model::run_front(int index) const {
  const int *const f = freq;
  const int count = f[index];
  // Runs are mostly short: a few steps first (freq[0] = 0 stops them at index 1).
  int i = index;
  for (int k = 0; k < 4; ++k) {
    if (f[i - 1] != count) return i;
    --i;
  }
  // Counts fall with the index, so the run is one stretch: halve [above, i] with freq[above] > count.
  int above = 0; // stands for a count above every real one
  while (i - above > 1) {
    const int mid = (above + i) >> 1;
    if (f[mid] == count)
      i = mid;
    else
      above = mid;
  }
  return i;
}

inline void Adaptive_Model::update_fast(int index) {
  if (cum_f[0] == max_f) halve_counts();
  const int i = run_front(index);
  if (i < index) trade_places(i, index);
  ++freq[i];
  // A local pointer: the compiler then knows the loop writes no member and vectorises it.
  int *const c = cum_f;
  for (int j = 0; j < i; ++j) ++c[j];
  take_reciprocal();
}

inline void Adaptive_Model::new_interval(int symbol, int *l, int *h) {
  const int index = sb_to_indx[symbol];
  narrow_fast(index, l, h);
  update_fast(index);
}

inline void Adaptive_Model::new_interval_plain(int symbol, int *l, int *h) {
  const int index = sb_to_indx[symbol];
  narrow(index, l, h);
  update(index);
}

inline void Adaptive_Model::narrow_binary(int index, int *l, int *h) const {
  // narrow_fast's quotient at the top boundary is the whole range, and at the bottom (cum_f[2] = 0) it is 0.
  const int lo = *l;
  const int split = aritcode::Quotient(static_cast<unsigned>((*h - lo + 1) * cum_f[1]), reciprocal);
  const bool upper = index == 1; // the first index holds the upper share
  *l = upper ? lo + split : lo;
  *h = upper ? *h : lo - 1 + split;
}

inline void Adaptive_Model::update_binary(int index) {
  if (cum_f[0] == max_f) halve_counts();
  int i = index;
  if (index == 2 && freq[1] == freq[2]) {
    trade_places(1, 2); // the run of equal counts reaches index 1
    i = 1;
  }
  ++freq[i];
  ++cum_f[0];
  cum_f[1] += i == 2;
  take_reciprocal();
}

inline void Adaptive_Model::new_interval_binary(int symbol, int *l, int *h) {
  const int index = sb_to_indx[symbol];
  narrow_binary(index, l, h);
  update_binary(index);
}

inline int Adaptive_Model::select_binary(int value, int *l, int *h) {
  // find_index takes index 1 when cum_f[1] range < (value - l + 1) total, that is when the boundary's
  // quotient split = floor(cum_f[1] range / total) lies below value - l + 1: one product decides.
  const int lo = *l;
  const int split = aritcode::Quotient(static_cast<unsigned>((*h - lo + 1) * cum_f[1]), reciprocal);
  const bool upper = value >= lo + split;
  *l = upper ? lo + split : lo;
  *h = upper ? *h : lo - 1 + split;
  const int index = upper ? 1 : 2;
  const int symbol = indx_to_sb[index];
  update_binary(index);
  return symbol;
}

inline int Adaptive_Model::find_index_plain(int target) const {
  int index = 1;
  while (cum_f[index] > target) ++index; // ends at nsb, where cum_f is 0
  return index;
}

inline int Adaptive_Model::find_index(int scaled, int range) const {
  // Products stay below 2^30: a count of at most 16383 times a range of at most 65536.
  // cum_f falls strictly from index 0 to nsb. With skewed counts the symbol is nearly always among the
  // first few indices, so those are tried in turn; a large alphabet is then halved.
  constexpr int Linear = 8;
  const int first = nsb < Linear ? nsb : Linear;
  for (int index = 1; index <= first; ++index)
    if (cum_f[index] * range <= scaled) return index;
  int above = first; // cum_f[above] too large
  int at = nsb;      // cum_f[at] small enough
  while (at - above > 1) {
    const int mid = (above + at) >> 1;
    if (cum_f[mid] * range > scaled)
      above = mid;
    else
      at = mid;
  }
  return at;
}

inline int Adaptive_Model::select_symbol(int value, int *l, int *h) {
  const int range = *h - *l + 1;
  const int scaled = (value - *l + 1) * cum_f[0] - 1;
  const int index = find_index(scaled, range);
  narrow_fast(index, l, h);
  const int symbol = indx_to_sb[index];
  update_fast(index);
  return symbol;
}

inline int Adaptive_Model::select_symbol_plain(int value, int *l, int *h) {
  const int range = *h - *l + 1;
  const int target = ((value - *l + 1) * cum_f[0] - 1) / range;
  const int index = find_index_plain(target);
  narrow(index, l, h);
  const int symbol = indx_to_sb[index];
  update(index);
  return symbol;
}

// ---- Encoder: per-symbol paths ----

inline void Encoder::output_bit(int b) {
  if (b) bit_buffer |= 1u << bits_held;
  if (++bits_held == 8) {
    ++byte_counter; // counted just before the byte is written
    put_byte(static_cast<int>(bit_buffer));
    bit_buffer = 0;
    bits_held = 0;
  }
}

LG_PER_SYMBOL void Encoder::output_bits(unsigned r, int k) {
  // The bits enter above the ones already held, first bit lowest; every byte completed is written.
  bit_buffer |= (r & ((1u << k) - 1)) << bits_held;
  bits_held += k;
  while (bits_held >= 8) {
    ++byte_counter;
    put_byte(static_cast<int>(bit_buffer & 0xFFu));
    bit_buffer >>= 8;
    bits_held -= 8;
  }
}

inline void Encoder::put_byte(int b) {
  coded.push_back(static_cast<unsigned char>(b));
  if (out_file != nullptr && coded.size() >= static_cast<size_t>(aritcode::STREAM_BUFFER_BYTES)) drain();
}

inline void Encoder::bit_plus_follow(int b) {
  output_bit(b);
  for (; bits_to_follow > 0; --bits_to_follow) output_bit(!b);
}

template <Kernels K> LG_PER_SYMBOL void Encoder::update_interval() {
  if constexpr (K == Kernels::fast)
    update_interval_fast();
  else
    update_interval_plain();
}

LG_PER_SYMBOL void Encoder::update_interval_fast() {
  using namespace aritcode;
  ++symbol_counter;
  int lo = low;
  int hi = high;
  const int n = Settled_Bits(lo, hi);
  const unsigned r = Reverse16(static_cast<unsigned>(lo)); // the settled bits, first in bit 0
  if (bits_to_follow == 0 || n == 0) {
    output_bits(r, n); // nothing when n is 0
  } else {
    const unsigned first = r & 1u;
    output_bits(first, 1);
    const unsigned owed = first ? 0u : 0xFFFFu;
    for (; bits_to_follow > 16; bits_to_follow -= 16) output_bits(owed, 16);
    output_bits(owed, static_cast<int>(bits_to_follow));
    bits_to_follow = 0;
    output_bits(r >> 1, n - 1);
  }
  Shift_Settled(n, &lo, &hi);
  const int m = Underflow_Steps(lo, hi);
  bits_to_follow += m;
  Shift_Underflow(m, &lo, &hi);
  low = lo;
  high = hi;
}

inline void Encoder::update_interval_plain() {
  using namespace aritcode;
  ++symbol_counter;
  for (;;) {
    if (high < HALF) {
      bit_plus_follow(0);
    } else if (low >= HALF) {
      bit_plus_follow(1);
      low -= HALF;
      high -= HALF;
    } else if (low >= FIRST_QTR && high < THIRD_QTR) {
      ++bits_to_follow;
      low -= FIRST_QTR;
      high -= FIRST_QTR;
    } else {
      break;
    }
    low = 2 * low;
    high = 2 * high + 1;
  }
}

template <Kernels K> inline void Encoder::code_symbol(int s, Adaptive_Model &model) {
  if constexpr (K == Kernels::plain)
    model.new_interval_plain(s, &low, &high);
  else if (model.nsb == 2)
    model.new_interval_binary(s, &low, &high);
  else
    model.new_interval(s, &low, &high);
  update_interval<K>();
}

template <Kernels K> inline void Encoder::code_bits(int bits, int word) {
  const int w = word & ((1 << bits) - 1);
  const int range = high - low + 1;
  high = low - 1 + (((w + 1) * range) >> bits);
  low = low + ((w * range) >> bits);
  update_interval<K>();
}

// The half of the interval a bit selects: the upper when b is nonzero. Refinement bits are close to
// random, so the fast form selects without a branch that would be mispredicted half the time.
template <Kernels K> inline void Take_Half(int b, int *low, int *high) {
  const int mid = *low + ((*high - *low + 1) >> 1);
  if constexpr (K == Kernels::plain) {
    if (b)
      *low = mid;
    else
      *high = mid - 1;
  } else {
    // Masks rather than conditions, which the compiler may turn back into a branch.
    const int upper = -static_cast<int>(b != 0); // all ones for the upper half
    *low = (mid & upper) | (*low & ~upper);
    *high = (*high & upper) | ((mid - 1) & ~upper);
  }
}

template <Kernels K> inline int Encoder::code_bit(int b) {
  Take_Half<K>(b, &low, &high);
  update_interval<K>();
  return b != 0;
}

// ---- Decoder: per-symbol paths ----

inline int Decoder::next_byte() {
  if (next == end && !refill()) return EOF;
  return *next++;
}

inline void Decoder::load_byte() {
  int b = next_byte();
  if (b == EOF) {
    if (stream_end == NO_OPERATION_LIMIT) stream_end = loaded;
    b = 0xFF; // past the end every bit is 1
  }
  ++loaded;
  window |= static_cast<uint64_t>(aritcode::bit_reversal.of_byte[b]) << (56 - window_bits);
  window_bits += 8;
}

inline void Decoder::fill_window() {
  if (end - next >= 8 && window_bits <= 56) {
    // Whole bytes of the block at once: as many as the window has room for.
    const int n = (64 - window_bits) >> 3;
    for (int i = 0; i < n; ++i)
      window |= static_cast<uint64_t>(aritcode::bit_reversal.of_byte[next[i]]) << (56 - window_bits - 8 * i);
    next += n;
    loaded += n;
    window_bits += 8 * n;
    return;
  }
  while (window_bits <= 56) load_byte();
}

LG_PER_SYMBOL void Decoder::count_fetched(int k) {
  // bit_index <= 7, so fresh >= -7, and fetched is 0 when the bits came from the byte fetched last.
  const int fresh = k - bit_index;       // bits taken from bytes not fetched before
  const int fetched = (fresh + 7) >> 3;  // those bytes
  byte_counter += fetched;
  bit_index = 8 * fetched - fresh;
  if (byte_counter > stream_end) read_past_end();
}

inline int Decoder::input_bit() {
  if (window_bits == 0) load_byte();
  const int bit = static_cast<int>(window >> 63);
  window <<= 1;
  --window_bits;
  if (bit_index == 0) {
    ++byte_counter;
    bit_index = 8;
    if (byte_counter > stream_end) read_past_end();
  }
  --bit_index;
  return bit;
}

LG_PER_SYMBOL int Decoder::input_bits(int k) {
  if (window_bits < k) fill_window();
  const int r = static_cast<int>((window >> 1) >> (63 - k)); // 0 when k is 0
  window <<= k;
  window_bits -= k;
  count_fetched(k);
  return r;
}

template <Kernels K> LG_PER_SYMBOL void Decoder::update_interval() {
  if constexpr (K == Kernels::fast)
    update_interval_fast();
  else
    update_interval_plain();
}

LG_PER_SYMBOL void Decoder::update_interval_fast() {
  using namespace aritcode;
  if (++symbol_counter >= mss_symbols) {
    close_file();
    return;
  }
  // Branch-free: both runs may be empty, and the stream bits of both are taken at once.
  int lo = low;
  int hi = high;
  const int n = Settled_Bits(lo, hi);
  Shift_Settled(n, &lo, &hi);
  const int m = Underflow_Steps(lo, hi);
  Shift_Underflow(m, &lo, &hi);
  const unsigned in = static_cast<unsigned>(input_bits(n + m));
  // value shares the settled bits with low and high: they leave, new stream bits come in below. Then
  // each underflow step drops bit 14 of all three (value reads like low or like high there), keeps bit 15.
  unsigned v = ((static_cast<unsigned>(value) << n) & TOP_VALUE) | (in >> m);
  v = (v & HALF) | ((v << m) & (HALF - 1)) | (in & ((1u << m) - 1));
  value = static_cast<int>(v);
  low = lo;
  high = hi;
}

inline void Decoder::update_interval_plain() {
  using namespace aritcode;
  if (++symbol_counter >= mss_symbols) {
    close_file();
    return;
  }
  for (;;) {
    if (high < HALF) {
      // nothing to subtract
    } else if (low >= HALF) {
      value -= HALF;
      low -= HALF;
      high -= HALF;
    } else if (low >= FIRST_QTR && high < THIRD_QTR) {
      value -= FIRST_QTR;
      low -= FIRST_QTR;
      high -= FIRST_QTR;
    } else {
      break;
    }
    low = 2 * low;
    high = 2 * high + 1;
    value = 2 * value + input_bit();
  }
}

template <Kernels K> inline int Decoder::decode_symbol(Adaptive_Model &model) {
  int symbol;
  if constexpr (K == Kernels::plain)
    symbol = model.select_symbol_plain(value, &low, &high);
  else if (model.nsb == 2)
    symbol = model.select_binary(value, &low, &high);
  else
    symbol = model.select_symbol(value, &low, &high);
  update_interval<K>();
  return symbol;
}

template <Kernels K> inline int Decoder::decode_bits(int bits) {
  const int range = high - low + 1;
  const int w = (((value - low + 1) << bits) - 1) / range;
  high = low - 1 + (((w + 1) * range) >> bits);
  low = low + ((w * range) >> bits);
  update_interval<K>();
  return w;
}

template <Kernels K> inline int Decoder::decode_bit() {
  const int range = high - low + 1;
  int b;
  if constexpr (K == Kernels::plain) {
    b = (2 * (value - low + 1) - 1) / range;
  } else {
    // The quotient above is 0 or 1: it is 1 exactly when 2 (value - low) + 1 reaches range.
    b = 2 * (value - low) + 1 >= range ? 1 : 0;
  }
  Take_Half<K>(b, &low, &high);
  update_interval<K>();
  return b;
}

} // namespace lossy_gray::detail

#endif
