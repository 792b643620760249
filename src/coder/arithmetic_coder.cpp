// Adaptive arithmetic coding: model allocation, reset and halving; opening, termination and closing of
// the encoder's two stream forms, in memory or into a sink; opening, reading and closing of the decoder.
// The per-symbol paths are inline in arithmetic_coder.h.
#include "arithmetic_coder.h"

#include <cstring>
#include <new>

#include "failure.h"

namespace lossy_gray::detail {

namespace {

// Every write failure, by either file form, reports this text; every read failure the other.
const char *const W_MSG = "< Decoder > cannot write to file";
const char *const R_MSG = "< Encoder > cannot read from file";

const int MARK_DIRECT = 0x6F;   // "o"
const int MARK_DEFERRED = 0x53; // "S"
const int PREFIX_BYTES = 5;     // deferred mark and 32-bit symbol count
const int MAX_READS_PAST_END = 14;

} // namespace

// ---------------------------------------------------------------------------------------------------
// Adaptive_Model

Adaptive_Model::Adaptive_Model()
    : max_f(0), nsb(0), cum_f(nullptr), freq(nullptr), indx_to_sb(nullptr), sb_to_indx(nullptr),
      reciprocal(0) {}

Adaptive_Model::Adaptive_Model(int s) : Adaptive_Model() { set_symbols(s); }

Adaptive_Model::~Adaptive_Model() {
  nsb = 0;
  delete[] cum_f;
}

void Adaptive_Model::set_symbols(int s) {
  if (s < 2 || s > aritcode::MAX_SYMBOLS) Error("invalid number of < Adaptive_Model > symbols");
  if (s != nsb) {
    nsb = s;
    max_f = 32 * s < aritcode::MAX_TOTAL ? 32 * s : aritcode::MAX_TOTAL;
    delete[] cum_f;
    const int entries = s + 1;
    cum_f = new (std::nothrow) int[4 * entries];
    if (cum_f == nullptr) Error("< Adaptive_Model > : insufficient memory");
    freq = cum_f + entries;
    indx_to_sb = freq + entries;
    sb_to_indx = indx_to_sb + entries;
  }
  reset();
}

namespace {

// The reset state of every alphabet size, as slices of four fixed tables: counts of 1, shares that fall
// by one per index, and the identity order. Copying slices keeps a reset to a few block copies (the
// coder resets hundreds of models per group).
struct Reset_Tables {
  int ones[aritcode::MAX_SYMBOLS + 1];
  int falling[aritcode::MAX_SYMBOLS + 1];  // falling[k] = MAX_SYMBOLS - k
  int index_of[aritcode::MAX_SYMBOLS + 1]; // index_of[s] = s + 1
  int symbol_at[aritcode::MAX_SYMBOLS + 1]; // symbol_at[i] = i - 1, symbol_at[0] = 0
  Reset_Tables() {
    for (int k = 0; k <= aritcode::MAX_SYMBOLS; ++k) {
      ones[k] = 1;
      falling[k] = aritcode::MAX_SYMBOLS - k;
      index_of[k] = k + 1;
      symbol_at[k] = k == 0 ? 0 : k - 1;
    }
  }
};

const Reset_Tables &Reset_State() {
  static const Reset_Tables tables;
  return tables;
}

} // namespace

void Adaptive_Model::reset() {
  if (nsb == 0) return;
  const Reset_Tables &t = Reset_State();
  const size_t entries = static_cast<size_t>(nsb) + 1;
  std::memcpy(freq, t.ones, entries * sizeof *freq);
  freq[0] = 0;
  std::memcpy(cum_f, t.falling + (aritcode::MAX_SYMBOLS - nsb), entries * sizeof *cum_f); // nsb - i
  std::memcpy(sb_to_indx, t.index_of, entries * sizeof *sb_to_indx);
  std::memcpy(indx_to_sb, t.symbol_at, entries * sizeof *indx_to_sb);
  // Entries with no meaning get fixed values, so two models in the same state compare equal whole.
  sb_to_indx[nsb] = 0;
  take_reciprocal();
}

void Adaptive_Model::halve_counts() {
  // Counts round up, so none falls below 1, the order by count is kept and freq[0] stays 0.
  int sum = 0;
  for (int i = nsb; i >= 0; --i) {
    cum_f[i] = sum;
    freq[i] = (freq[i] + 1) / 2;
    sum += freq[i];
  }
  take_reciprocal();
}

// ---------------------------------------------------------------------------------------------------
// Encoder

Encoder::Encoder()
    : out_file(nullptr), bit_buffer(0), bits_held(0), closed(1), temp(0), byte_counter(0),
      symbol_counter(0), low(0), high(0), bits_to_follow(0) {}

Encoder::~Encoder() {
  if (out_file == nullptr) return;
  // As at a process exit: what was coded reaches the sink, whatever the sink says to it.
  if (!coded.empty()) (void)out_file->write(coded.data(), coded.size());
  (void)out_file->close();
}

void Encoder::write_failure() { Error(W_MSG); }

void Encoder::drain() {
  const size_t n = coded.size();
  const bool written = out_file->write(coded.data(), n);
  coded.clear();
  if (!written) write_failure();
}

void Encoder::reset() {
  if (!closed) Error("< Encoder > file already open");
  coded.clear();
  closed = 0;
  bit_buffer = 0;
  bits_held = 0;
  bits_to_follow = 0;
  low = 0;
  symbol_counter = 0;
  high = aritcode::TOP_VALUE;
}

void Encoder::open_stream(const Sink_Maker &make_sink) {
  if (!closed) Error("< Encoder > file already open");
  std::unique_ptr<Byte_Sink> sink = make_sink();
  if (sink == nullptr) write_failure();
  open_memory();
  out_file = std::move(sink);
}

void Encoder::open_memory() {
  temp = 0;
  reset();
  byte_counter = 1;
  coded.push_back(static_cast<unsigned char>(MARK_DIRECT));
}

void Encoder::open_file() {
  temp = 1;
  reset();
  byte_counter = PREFIX_BYTES; // counted now, written at close
}

void Encoder::stop() {
  if (closed) Error("< Encoder > file already closed");
  // Two or more bits that put the final code value inside [low, high].
  ++bits_to_follow;
  bit_plus_follow(low >= aritcode::FIRST_QTR ? 1 : 0);
  // The pending bits move down to the low positions; the byte is written even when none are pending.
  put_byte(static_cast<int>(bit_buffer));
  ++byte_counter;
  closed = 1;
}

void Encoder::close_output_file() {
  // Closed even when a write fails, so the destructor must not close it again.
  const std::unique_ptr<Byte_Sink> sink = std::move(out_file);
  const bool written = sink->write(coded.data(), coded.size());
  coded.clear();
  if (!sink->close() || !written) write_failure();
}

void Encoder::close_file() {
  if (temp) Error("< Encoder > invalid command to close file");
  stop();
  if (out_file != nullptr) close_output_file();
}

void Encoder::close_memory() {
  if (out_file != nullptr) Error("< Encoder > invalid command to close file");
  stop();
  if (!temp) return;
  // Only the low 32 bits of the count have room in the prefix.
  const unsigned long count = static_cast<unsigned long>(symbol_counter);
  const unsigned char prefix[PREFIX_BYTES] = {
      static_cast<unsigned char>(MARK_DEFERRED), static_cast<unsigned char>(count >> 24),
      static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 8),
      static_cast<unsigned char>(count)};
  coded.insert(coded.begin(), prefix, prefix + PREFIX_BYTES);
}

void Encoder::close_stream(const Sink_Maker &make_sink) {
  if (!temp) Error("< Encoder > invalid close file function");
  close_memory();
  out_file = make_sink();
  if (out_file == nullptr) write_failure();
  close_output_file();
}

// ---------------------------------------------------------------------------------------------------
// Decoder

Decoder::Decoder()
    : in_file(nullptr), next(nullptr), end(nullptr), window(0), window_bits(0), bit_index(0), loaded(0),
      stream_end(NO_OPERATION_LIMIT), extra_bits(0), ext_stop(0), closed(1), low(0), high(0), value(0),
      symbol_counter(0), byte_counter(0), mss_symbols(0) {}

Decoder::~Decoder() = default;

bool Decoder::refill() {
  if (in_file == nullptr) return false;
  block.resize(aritcode::STREAM_BUFFER_BYTES);
  const size_t got = in_file->read(block.data(), block.size());
  next = block.data();
  end = next + got;
  return got > 0;
}

void Decoder::open_stream(const Source_Maker &make_source) {
  if (!closed) Error("< Decoder > file already open");
  in_file = make_source();
  if (in_file == nullptr) Error(R_MSG);
  next = end = nullptr;
  start();
}

void Decoder::open_memory(const unsigned char *data, size_t size) {
  if (!closed) Error("< Decoder > file already open");
  next = data;
  end = data + size;
  start();
}

void Decoder::start() {
  byte_counter = 1;
  symbol_counter = 0;

  const int mark = next_byte();
  if (mark == MARK_DIRECT) {
    ext_stop = 1;
    mss_symbols = NO_OPERATION_LIMIT;
  } else if (mark == MARK_DEFERRED) {
    ext_stop = 0;
    byte_counter += PREFIX_BYTES - 1;
    long count = 0;
    for (int i = 0; i < PREFIX_BYTES - 1; ++i) {
      const int b = next_byte();
      if (b == EOF) Error(R_MSG);
      count = (count << 8) | b;
    }
    mss_symbols = count;
  } else {
    Error("invalid < Decoder > file");
  }

  high = aritcode::TOP_VALUE;
  closed = 0;
  extra_bits = 0;
  window = 0;
  window_bits = 0;
  bit_index = 0;
  loaded = byte_counter;
  stream_end = NO_OPERATION_LIMIT;
  low = 0;
  value = 0;
  // The first stream bit becomes the most significant; exactly two bytes are fetched.
  for (int i = 0; i < 16; ++i) value = 2 * value + input_bit();
}

void Decoder::read_past_end() {
  const long reads = byte_counter - stream_end;
  if (reads > MAX_READS_PAST_END) Error("< Decoder > end of file reached");
  extra_bits = static_cast<int>(reads);
}

void Decoder::close_file() {
  if (closed) Error("< Decoder > file already closed");
  in_file.reset(); // a read-only stream: nothing to lose if the close fails
  next = end = nullptr;
  closed = 1;
  mss_symbols = 0;
}

} // namespace lossy_gray::detail
