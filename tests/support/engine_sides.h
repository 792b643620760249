// Test access to both sides of the coding engine in one process (enc_side and dec_side), with helpers to
// load a coefficient volume, run the coder stage by stage, and snapshot node lists and stores.
#ifndef LG_TEST_ENGINE_SIDES_H
#define LG_TEST_ENGINE_SIDES_H

#include "coding_both_sides.h"
#include "arithmetic_coder_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace lossy_gray::detail;

// The sessions the engine tests drive, one per side for the whole test process.
inline enc_side::Coding_Session enc_state;
inline dec_side::Coding_Session dec_state;

namespace engine_test {

// A file name under the test temporary directory, unique to this process.
inline std::string Temp_File(const std::string &name) {
  return ::testing::TempDir() + "engine_" + std::to_string(static_cast<long>(getpid())) + "_" + name;
}

typedef std::function<Pel_Type(int x, int y, int z)> Volume_Fill;

// Sizes v to d (all zero) and writes fill(x, y, z) into every position of the padded volume.
inline void Load_Volume(Image_BW &v, Image_Coord d, const Volume_Fill &fill) {
  v.reset(d);
  const Image_Coord p = v.pyramid_dim();
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z) v(x, y, z) = fill(x, y, z);
}

struct Node_Record {
  Image_Coord coord;
  long state;
  bool operator==(const Node_Record &o) const {
    return coord.x == o.coord.x && coord.y == o.coord.y && coord.z == o.coord.z && state == o.state;
  }
};

inline std::ostream &operator<<(std::ostream &os, const Node_Record &r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%d,%d,%d) 0x%lX", r.coord.x, r.coord.y, r.coord.z, r.state);
  return os << text;
}

// The groups of a node list, in list order.
inline std::vector<Node_Record> List_Snapshot(const Tree_Node_List &list) {
  std::vector<Node_Record> out;
  for (size_t k = 0; k < list.size(); ++k) out.push_back({list[k].coord(), list[k].state});
  return out;
}

// Per-side access for code written once for both sides.
struct Enc {
  static Image_BW &image() { return enc_state.image; }
  static const Significant_Store &store() { return enc_state.LSP; }
  static const Tree_Node_List &list() { return enc_state.LISP; }
};
struct Dec {
  static Image_BW &image() { return dec_state.image; }
  static const Significant_Store &store() { return dec_state.LSP; }
  static const Tree_Node_List &list() { return dec_state.LISP; }
};

// Positions (offsets from the volume's first cell) of the store's entries, in insertion order.
template <class Side> std::vector<long> Store_Snapshot() {
  std::vector<long> out;
  Store_Cursor cursor(Side::store());
  const long n = Side::store().size();
  out.reserve(static_cast<size_t>(n));
  for (long j = 0; j < n; ++j) out.push_back(static_cast<long>(cursor.next()));
  return out;
}

// The cell of store entry j (0 = oldest).
template <class Side> Pel_Type *Store_Cell(long j) {
  return Side::image().address({0, 0, 0}) + Store_Snapshot<Side>().at(static_cast<size_t>(j));
}

// Coefficient position of a store offset, for messages.
inline Image_Coord Position_Of(Image_BW &v, long offset) {
  const Image_Coord p = v.pyramid_dim();
  for (int x = 0; x < p.x; ++x)
    for (int y = 0; y < p.y; ++y)
      for (int z = 0; z < p.z; ++z)
        if (v.address({x, y, z}) - v.address({0, 0, 0}) == offset) return {x, y, z};
  return {-1, -1, -1};
}

// Encoder side set up for a run over the volume of size d filled by fill: Calc_Max_Image gives the first
// exponent unless first_bits is given (>= -32).
inline int Enc_Prepare(Image_Coord d, const Volume_Fill &fill, int smoothing, long budget,
                       int first_bits = INT_MIN) {
  Load_Volume(enc_state.image, d, fill);
  enc_state.pyramid_dim = enc_state.image.pyramid_dim();
  const int k = enc_state.Calc_Max_Image();
  enc_state.threshold_bits = first_bits == INT_MIN ? k : first_bits;
  enc_state.smoothing = smoothing;
  enc_state.byte_budget = budget;
  enc_state.budget_test_limit = LONG_MAX;
  return enc_state.threshold_bits;
}

// Decoder side set up for a run over an all-zero volume of size d, reading file.
inline void Dec_Prepare(Image_Coord d, int first_bits, int smoothing, long budget, const std::string &file) {
  dec_state.image.reset(d);
  dec_state.pyramid_dim = dec_state.image.pyramid_dim();
  dec_state.threshold_bits = first_bits;
  dec_state.smoothing = smoothing;
  dec_state.byte_budget = budget;
  dec_state.budget_test_limit = LONG_MAX;
  Open_File(dec_state.data_file, file.c_str());
}

// One whole encoder run (Process_Image) into file; returns the budget tests made.
inline long Enc_Run_To_File(const std::string &file) {
  Open_File(enc_state.data_file, file.c_str());
  enc_state.Start_Coding();
  enc_state.Code_Bit_Planes();
  const long tests = enc_state.budget_tests;
  enc_state.Finish_Coding();
  enc_state.data_file.close_file();
  return tests;
}

} // namespace engine_test

#endif
