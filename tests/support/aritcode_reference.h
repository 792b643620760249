// Plain reference twins of the adaptive model, the encoder and the decoder: counts kept per symbol,
// totals summed afresh, bits collected in a vector and packed at the end, the stream read from memory.
// They follow the coding rules step by step with no attention to speed, so the fast coders can be
// checked against them on long random streams.
#ifndef LG_TEST_ARITCODE_REFERENCE_H
#define LG_TEST_ARITCODE_REFERENCE_H

#include <algorithm>
#include <climits>
#include <numeric>
#include <string>
#include <vector>

#include "aritcode_probe.h"

using namespace lossy_gray::detail;

class Reference_Model {
public:
  explicit Reference_Model(int n) : max_total_(std::min(32 * n, 16383)), count_(n, 1), order_(n) {
    std::iota(order_.begin(), order_.end(), 0);
  }

  // Narrows [l, h] to the share of `symbol`, then counts it.
  void encode(int symbol, long &l, long &h) {
    const int index = static_cast<int>(std::find(order_.begin(), order_.end(), symbol) - order_.begin()) + 1;
    narrow(index, cumulative(), l, h);
    count(index);
  }

  // The symbol whose share of [l, h] holds value; narrows and counts as encode does.
  int decode(long value, long &l, long &h) {
    const std::vector<long> above = cumulative();
    const long range = h - l + 1;
    const long target = ((value - l + 1) * above[0] - 1) / range;
    int index = 1;
    while (above[index] > target) ++index;
    const int symbol = order_[index - 1];
    narrow(index, above, l, h);
    count(index);
    return symbol;
  }

  Model_State state() const {
    const int n = static_cast<int>(count_.size());
    Model_State s;
    s.max_f = max_total_;
    s.freq.push_back(0);
    for (int i = 1; i <= n; ++i) s.freq.push_back(count_[order_[i - 1]]);
    for (long c : cumulative()) s.cum_f.push_back(static_cast<int>(c));
    s.indx_to_sb = order_;
    s.sb_to_indx.resize(n);
    for (int i = 1; i <= n; ++i) s.sb_to_indx[order_[i - 1]] = i;
    return s;
  }

private:
  // Entry i: the sum of the counts at indices above i (1-based); entry 0 is the total.
  std::vector<long> cumulative() const {
    const size_t n = order_.size();
    std::vector<long> above(n + 1, 0);
    for (size_t i = n; i-- > 0;) above[i] = above[i + 1] + count_[order_[i]];
    return above;
  }
  static void narrow(int index, const std::vector<long> &above, long &l, long &h) {
    const long range = h - l + 1;
    const long old_l = l;
    h = old_l - 1 + range * above[index - 1] / above[0];
    l = old_l + range * above[index] / above[0];
  }
  void count(int index) {
    if (std::accumulate(count_.begin(), count_.end(), 0) == max_total_)
      for (int &c : count_) c = (c + 1) / 2;
    const int symbol = order_[index - 1];
    int front = index;
    while (front > 1 && count_[order_[front - 2]] == count_[symbol]) --front;
    std::swap(order_[front - 1], order_[index - 1]);
    ++count_[symbol];
  }

  int max_total_;
  std::vector<int> count_; // by symbol
  std::vector<int> order_; // symbol at index i + 1
};

class Reference_Encoder {
public:
  void symbol(int s, Reference_Model &m) {
    m.encode(s, low_, high_);
    settle();
  }
  void word(int bits, int w) {
    w &= (1 << bits) - 1;
    const long range = high_ - low_ + 1;
    const long old_low = low_;
    high_ = old_low - 1 + (w + 1) * range / (1L << bits);
    low_ = old_low + w * range / (1L << bits);
    settle();
  }
  void bit(int b) { word(1, b != 0); }

  long operations() const { return operations_; }
  long low() const { return low_; }
  long high() const { return high_; }
  // Complete bytes of the final file so far, for a file form whose mark or prefix has `prefix` bytes.
  long bytes_used(long prefix) const { return prefix + static_cast<long>(bits_.size() / 8); }

  // Terminates the code and returns the whole final file.
  std::string finish(bool deferred) {
    ++follow_;
    emit(low_ >= 0x4000 ? 1 : 0);
    std::string file;
    if (deferred) {
      file.push_back('S');
      for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>(operations_ >> shift));
    } else {
      file.push_back('o');
    }
    // Bits least significant first; the last byte holds the remaining bits, or is 0 when none remain.
    const size_t full = bits_.size() / 8;
    for (size_t byte = 0; byte <= full; ++byte) {
      int packed = 0;
      for (size_t k = 0; k < 8 && 8 * byte + k < bits_.size(); ++k) packed |= bits_[8 * byte + k] << k;
      file.push_back(static_cast<char>(packed));
    }
    return file;
  }

private:
  void emit(int b) {
    bits_.push_back(b);
    for (; follow_ > 0; --follow_) bits_.push_back(1 - b);
  }
  void settle() {
    ++operations_;
    for (;;) {
      if (high_ < 0x8000) {
        emit(0);
      } else if (low_ >= 0x8000) {
        emit(1);
        low_ -= 0x8000;
        high_ -= 0x8000;
      } else if (low_ >= 0x4000 && high_ <= 0xBFFF) {
        ++follow_;
        low_ -= 0x4000;
        high_ -= 0x4000;
      } else {
        return;
      }
      low_ = 2 * low_;
      high_ = 2 * high_ + 1;
    }
  }

  long low_ = 0, high_ = 0xFFFF, follow_ = 0, operations_ = 0;
  std::vector<int> bits_;
};

// Decodes a whole file held in memory. It has no end-of-file failure: callers stay within 14 reads
// past the end, and compare reads_past_end() instead.
class Reference_Decoder {
public:
  explicit Reference_Decoder(const std::string &file) {
    if (file.at(0) == 'S') {
      prefix_ = 5;
      limit_ = 0;
      for (int k = 1; k <= 4; ++k) limit_ = limit_ * 256 + static_cast<unsigned char>(file.at(k));
    }
    body_ = file.substr(prefix_);
    for (int i = 0; i < 16; ++i) value_ = 2 * value_ + next_bit();
  }

  int symbol(Reference_Model &m) {
    const int s = m.decode(value_, low_, high_);
    settle();
    return s;
  }
  int word(int bits) {
    const long range = high_ - low_ + 1;
    const long w = ((value_ - low_ + 1) * (1L << bits) - 1) / range;
    const long old_low = low_;
    high_ = old_low - 1 + (w + 1) * range / (1L << bits);
    low_ = old_low + w * range / (1L << bits);
    settle();
    return static_cast<int>(w);
  }
  int bit() { return word(1); }

  long bytes_used() const { return prefix_ + fetched_bytes(); }
  long reads_past_end() const { return std::max(0L, fetched_bytes() - static_cast<long>(body_.size())); }
  long value() const { return value_; }
  bool closed() const { return closed_; }

private:
  long fetched_bytes() const { return static_cast<long>((taken_ + 7) / 8); }
  int next_bit() {
    const size_t byte = taken_ / 8;
    const int b = byte < body_.size() ? (static_cast<unsigned char>(body_[byte]) >> (taken_ % 8)) & 1 : 1;
    ++taken_;
    return b;
  }
  void settle() {
    if (++operations_ >= limit_) { // a deferred message ends here, without renormalising
      closed_ = true;
      return;
    }
    for (;;) {
      long shift;
      if (high_ < 0x8000) {
        shift = 0;
      } else if (low_ >= 0x8000) {
        shift = 0x8000;
      } else if (low_ >= 0x4000 && high_ <= 0xBFFF) {
        shift = 0x4000;
      } else {
        return;
      }
      low_ = 2 * (low_ - shift);
      high_ = 2 * (high_ - shift) + 1;
      value_ = 2 * (value_ - shift) + next_bit();
    }
  }

  long prefix_ = 1;
  long limit_ = LONG_MAX; // no limit for a direct-mode file
  std::string body_;
  size_t taken_ = 0;
  long low_ = 0, high_ = 0xFFFF, value_ = 0, operations_ = 0;
  bool closed_ = false;
};

#endif
