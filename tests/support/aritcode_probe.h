// Test access to the adaptive model: its private interval functions, and a comparable copy of its state.
#ifndef LG_TEST_ARITCODE_PROBE_H
#define LG_TEST_ARITCODE_PROBE_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "arithmetic_coder.h"

using namespace lossy_gray::detail;

namespace lossy_gray::detail {

// The interval functions are private to the coders; the model tests call them through this friend.
class Adaptive_Model_Probe {
public:
  static void new_interval(Adaptive_Model &m, int symbol, int *l, int *h) { m.new_interval(symbol, l, h); }
  static int select_symbol(Adaptive_Model &m, int value, int *l, int *h) {
    return m.select_symbol(value, l, h);
  }
  static void update(Adaptive_Model &m, int index) { m.update(index); }
  // The two-symbol path and the plain twins it must agree with.
  static void new_interval_binary(Adaptive_Model &m, int symbol, int *l, int *h) { m.new_interval_binary(symbol, l, h); }
  static void new_interval_plain(Adaptive_Model &m, int symbol, int *l, int *h) { m.new_interval_plain(symbol, l, h); }
  static int select_binary(Adaptive_Model &m, int value, int *l, int *h) { return m.select_binary(value, l, h); }
  static int select_symbol_plain(Adaptive_Model &m, int value, int *l, int *h) {
    return m.select_symbol_plain(value, l, h);
  }
};

} // namespace lossy_gray::detail

// Everything that decides a model's future behaviour, by value.
struct Model_State {
  int max_f = 0;
  std::vector<int> cum_f, freq, indx_to_sb, sb_to_indx;

  bool operator==(const Model_State &o) const {
    return max_f == o.max_f && cum_f == o.cum_f && freq == o.freq && indx_to_sb == o.indx_to_sb &&
           sb_to_indx == o.sb_to_indx;
  }
  bool operator!=(const Model_State &o) const { return !(*this == o); }
};

inline std::ostream &operator<<(std::ostream &os, const Model_State &s) {
  auto list = [&os](const char *name, const std::vector<int> &v) {
    os << ' ' << name << " {";
    for (int x : v) os << ' ' << x;
    os << " }";
  };
  os << "max_f " << s.max_f;
  list("cum_f", s.cum_f);
  list("freq", s.freq);
  list("indx_to_sb", s.indx_to_sb);
  list("sb_to_indx", s.sb_to_indx);
  return os;
}

// Entries without meaning (indx_to_sb[0], sb_to_indx[nsb]) are left out.
inline Model_State State_Of(const Adaptive_Model &m) {
  Model_State s;
  const int n = m.symbols();
  s.max_f = m.max_frequency();
  s.cum_f.assign(m.cumulative(), m.cumulative() + n + 1);
  s.freq.assign(m.frequencies(), m.frequencies() + n + 1);
  s.indx_to_sb.assign(m.index_to_symbol() + 1, m.index_to_symbol() + n + 1);
  s.sb_to_indx.assign(m.symbol_to_index(), m.symbol_to_index() + n);
  return s;
}

// A 64-bit digest of the model state, for checks after every symbol of long streams.
inline uint64_t Digest_Of(const Adaptive_Model &m) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const int *a, int count) {
    for (int i = 0; i < count; ++i) {
      h ^= static_cast<uint32_t>(a[i]);
      h *= 1099511628211ull;
    }
  };
  const int n = m.symbols();
  mix(m.cumulative(), n + 1);
  mix(m.frequencies(), n + 1);
  mix(m.index_to_symbol() + 1, n);
  return h;
}

#endif
