// The bit-plane tree coder: the coding session (its inputs, node list, significant-coefficient store,
// context models) and the passes. The shared functions are compiled once per side, into namespace enc_side (ENCODER_SIDE
// defined: data_file is an Encoder) or dec_side (data_file is a Decoder); the stream-touching functions
// have an encoder version (encoder_side.cpp) and a decoder version (decoder_side.cpp).
//
// Include with CODING_SIDE defined. A translation unit may include this header once per side (undefine
// and redefine CODING_SIDE and ENCODER_SIDE in between) to drive both sides.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "arithmetic_coder.h"
#include "failure.h"
#include "volume.h"
#include "kernel_choice.h"
#include "large_blocks.h"
#include "stream_recoder.h"
#include "significant_store.h"

#ifndef CODING_SIDE
#error "define CODING_SIDE (enc_side or dec_side) before including coding_engine.h"
#endif

#ifndef LG_CODING_ENGINE_COMMON_H
#define LG_CODING_ENGINE_COMMON_H

namespace lossy_gray::detail {

// One group of 2x2x2 coefficients in the node list: 8 bytes, since a large volume holds millions.
struct Tree_Node {
  // Member 0 of the group, packed: x in bits 0-13, y in 14-27, z in 28-31. A padded volume is at most
  // Max_Frame_Side (8192) wide and high and 16 frames deep, so every coordinate fits.
  uint32_t where;
  uint32_t state; // bits 2i, 2i+1: member i's field; bits 16-23: level code (8, 6, 4, 2)

  Image_Coord coord() const {
    return {static_cast<int>(where & 0x3FFF), static_cast<int>((where >> 14) & 0x3FFF), static_cast<int>(where >> 28)};
  }
  void set_coord(int x, int y, int z) {
    where = static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 14 | static_cast<uint32_t>(z) << 28;
  }
};
static_assert(sizeof(Tree_Node) == 8, "node entries are kept small: the list holds one per open group");

// Member i of a group sits at (x + SHF_x[i], y + SHF_y[i], z + SHF_z[i]): i = 4 dz + 2 dx + dy.
constexpr int SHF_x[8] = {0, 0, 1, 1, 0, 0, 1, 1};
constexpr int SHF_y[8] = {0, 1, 0, 1, 0, 1, 0, 1};
constexpr int SHF_z[8] = {0, 0, 0, 0, 1, 1, 1, 1};

constexpr int Context_Count = 164;  // rows of model_count
constexpr int Max_Passes = 64;      // threshold_bits (at most 31) + 32 passes, plus one spare
constexpr int Max_Threshold_Bits = Max_Passes - 33; // largest first exponent whose passes fit the tables

// Fast context lookup. A group's context depends only on how many of its eight 2-bit fields hold each
// value, so the counts of the low and the high state byte can be added: key = c0 + 9 c1 + 81 c2 (c3 is
// 8 minus the others; no digit exceeds 8, so the sum never carries). Its plain twin, a search of the
// table Init_Model fills, is in testing/.
struct Context_Entry {
  int16_t model; // row of model_count; -1 for the finished tuple (0, 0, 0, 8), never looked up
  int16_t c0;    // members in field state 0: selects group_model and the msk start values
};

struct Context_Tables {
  uint16_t key_of_byte[256];       // partial key of the four fields of one state byte
  Context_Entry entry_of_key[729]; // 9 * 9 * 9 keys; only those with c0 + c1 + c2 <= 8 are reachable
};

constexpr Context_Tables Build_Context_Tables() {
  Context_Tables t{};
  constexpr int weight[4] = {1, 9, 81, 0};
  for (int b = 0; b < 256; ++b) {
    int key = 0;
    for (int f = 0; f < 4; ++f) key += weight[(b >> (2 * f)) & 3];
    t.key_of_byte[b] = static_cast<uint16_t>(key);
  }
  for (int k = 0; k < 729; ++k) t.entry_of_key[k] = Context_Entry{-1, static_cast<int16_t>(k % 9)};
  // Rows are numbered in the order of Init_Model: lexicographic tuples summing to 8, the first dropped.
  int row = -1;
  for (int c0 = 0; c0 <= 8; ++c0)
    for (int c1 = 0; c0 + c1 <= 8; ++c1)
      for (int c2 = 0; c0 + c1 + c2 <= 8; ++c2) {
        t.entry_of_key[c0 + 9 * c1 + 81 * c2] = Context_Entry{static_cast<int16_t>(row), static_cast<int16_t>(c0)};
        ++row;
      }
  return t;
}

inline constexpr Context_Tables context_tables = Build_Context_Tables();

// Context of a group from the low 16 bits of its state word.
inline Context_Entry Context_Of(int old_st) {
  return context_tables.entry_of_key[context_tables.key_of_byte[old_st & 0xFF] +
                                     context_tables.key_of_byte[(old_st >> 8) & 0xFF]];
}

// A hint that the cache line holding p will soon be read (write: and written). No effect on results.
inline void Prefetch(const void *p, bool write = false) {
#if defined(__GNUC__)
  if (write)
    __builtin_prefetch(p, 1);
  else
    __builtin_prefetch(p, 0);
#else
  (void)p;
  (void)write;
#endif
}

// Index of the member whose significance bit is the lowest set bit of bits (bits != 0, bit 2i for member i).
inline int Lowest_Member(unsigned bits) {
#if defined(__GNUC__)
  return __builtin_ctz(bits) >> 1;
#else
  int i = 0;
  while (((bits >> (2 * i)) & 1) == 0) ++i;
  return i;
#endif
}

// Where each member's decision sits in a node symbol (done_bit 1: members in field state 1 or 3 take no
// bit) or a descendant symbol (done_bit 2: members in state 2 or 3 take none). Members in state 0 take
// bits 0 to c0 - 1, the other open members the bits from c0 on, both in member order. Branch-free.
struct Symbol_Slots {
  unsigned open[8]; // 1 when member i takes a bit
  int bit[8];       // its bit in the symbol (meaningless when it takes none)
  Symbol_Slots(int old_st, int c0, int done_bit) {
    int next0 = 0;
    int next_other = c0;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      const int s = (old_st >> (2 * i)) & 3;
      open[i] = (s & done_bit) == 0 ? 1u : 0u;
      bit[i] = s == 0 ? next0 : next_other;
      next0 += s == 0;
      next_other += s != 0 && open[i] != 0;
    }
  }
};

// Symbols a stream has coded, for the streams that count them (0 for the others).
template <class Stream>
auto Stream_Symbols(const Stream &s, int) -> decltype(s.symbols_encoded()) {
  return s.symbols_encoded();
}
template <class Stream> long Stream_Symbols(const Stream &, long) { return 0; }

// The node list: entries in list order in one block, so that the passes read it front to back. Groups
// are appended at the end; the descendant sweep drops finished groups by moving the others forward
// (compaction) while it reads, so the block holds only groups still open plus those appended in the
// sweep. Growth is checked with Test_Pointer, origin "LISP entry".
class Tree_Node_List {
public:
  Tree_Node_List() = default;
  ~Tree_Node_List() { release(); }
  Tree_Node_List(const Tree_Node_List &) = delete;
  Tree_Node_List &operator=(const Tree_Node_List &) = delete;

  size_t size() const { return count; }
  Tree_Node &operator[](size_t i) { return entries[i]; }
  const Tree_Node &operator[](size_t i) const { return entries[i]; }
  const Tree_Node &back() const { return entries[count - 1]; }
  // A new last entry, its fields not set; references to entries are valid until the next append.
  Tree_Node &append() {
    if (count == capacity) grow();
    return entries[count++];
  }
  // Keeps the first n entries.
  void truncate(size_t n) { count = n; }
  // Drops every entry and gives the block back.
  void release() {
    Free_Growing_Block(entries, capacity * sizeof(Tree_Node));
    entries = nullptr;
    count = capacity = 0;
  }

private:
  // Inline: this class is shared by all sides, whose engine libraries are linked together in tests.
  void grow() {
    // By half again, in a growing block: a large list is remapped, never copied (see large_blocks.h).
    const size_t wanted = capacity < 4096 ? 4096 : capacity + capacity / 2;
    void *block = Resize_Growing_Block(entries, capacity * sizeof(Tree_Node), wanted * sizeof(Tree_Node));
    Test_Pointer(block, "LISP entry");
    entries = static_cast<Tree_Node *>(block);
    capacity = wanted;
  }

  Tree_Node *entries = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

} // namespace lossy_gray::detail

#endif

namespace lossy_gray::detail::CODING_SIDE {

// The kernel set this compilation of the side runs. The library's sides run the fast kernels; testing/
// compiles the engine again with PLAIN_KERNELS defined, into sides of their own (enc_plain, dec_plain)
// that run the plain twins, so that the tests hold each fast form to its twin and no choice is left at
// run time.
#ifdef PLAIN_KERNELS
constexpr Kernels Side_Kernels = Kernels::plain;
#else
constexpr Kernels Side_Kernels = Kernels::fast;
#endif

#if defined(ENCODER_SIDE)
typedef Encoder Coded_Stream;
#elif defined(RECODING_SIDE)
typedef Recoding_Stream Coded_Stream;
#else
typedef Decoder Coded_Stream;
#endif

// Where the coder stood at the end of a pass or where the budget stopped it: bytes and symbols coded,
// and coefficients found significant so far.
struct Pass_Mark {
  long bytes = 0;
  long symbols = 0;
  long significant = 0;
};

// A run's pass ends, for a caller that tracks distortion against bytes; the run also ends after
// `end_limit` pass ends (sorting and refinement passes count one each).
struct Pass_Log {
  Pass_Mark start;
  std::vector<Pass_Mark> ends;
  Pass_Mark stop; // where the budget stopped the run (valid when stopped)
  bool stopped = false;
  size_t end_limit = SIZE_MAX;
};

// Distances from member 0 of a group to its members in volume v, whatever v's memory layout (left
// unset when v has no memory).
void Member_Offsets(Image_BW &v, std::ptrdiff_t offset[8]);

// All coding state of one encode or decode: the driver's inputs, the volume, the coded stream, the node
// list, the significant-coefficient store and the model banks, with the passes that work on them. One
// session codes one group at a time; sessions share nothing, so threads may run one each.
class Coding_Session {
public:
  Coding_Session();
  ~Coding_Session();
  Coding_Session(const Coding_Session &) = delete;
  Coding_Session &operator=(const Coding_Session &) = delete;

  // Inputs set by the program driver.
  int threshold_bits = 0;
  long byte_budget = 0;
  Image_Coord pyramid_dim = {0, 0, 0};
  Image_Coord dimension = {0, 0, 0};
  int smoothing = 0;
  int mean = 0;
  int mean_shift = 0;
  int pel_bytes = 1;
  float bit_rate = 0.0f;
  float rate_mult = 0.0f;

  // State of one Process_Image run.
  int min_bits = -32;
  Pel_Type threshold = 0.0f;
  Pel_Type act_value = 0.0f;
  float bias_const_1 = 0.0f;
  float bias_const_2 = 0.0f;
  float bias[Max_Passes] = {};
  long root_code = 0x80000;
  Image_Coord root_dim = {0, 0, 0};
  // The node list of the current run.
  Tree_Node_List LISP;

  // Significant-coefficient store (offsets from store_origin, the volume's first cell, set by
  // Start_Coding); LSP_mark[n]: its number of entries when refinement pass n began, the end of plane
  // group n.
  Significant_Store LSP;
  int LSP_plane = 0;
  long LSP_mark[Max_Passes] = {};
  Pel_Type *store_origin = nullptr;

  // Context models.
  int model_count[Context_Count][5] = {};
  Adaptive_Model group_model[9];
  Adaptive_Model node_model[Context_Count];
  Adaptive_Model desc_model[Context_Count];

  Image_BW image;
  Coded_Stream data_file;
#ifdef ENCODER_SIDE
  Image_BW max_image;
#endif

  // Distance from member 0 to member i in image (and, on the encoder side, in max_image), set at the
  // start of every run from the volumes' layouts.
  std::ptrdiff_t image_member_offset[8] = {};
#ifdef ENCODER_SIDE
  std::ptrdiff_t max_member_offset[8] = {};
#endif

  // Budget tests made in the current run, and the count at which a run stops as if its budget were
  // reached. The limit is LONG_MAX in the programs; tests lower it to stop an encoder exactly where a
  // decoder stopped.
  long budget_tests = 0;
  long budget_test_limit = LONG_MAX;

  // When set, Code_Bit_Planes records every pass end in it (and may end the run early by it).
  Pass_Log *pass_log = nullptr;
  Pass_Mark Mark() const { return {data_file.bytes_used(), Stream_Symbols(data_file, 0), Store_Size()}; }

  // 1 when coding must stop: the coder's byte count has reached byte_budget (or the test limit is reached).
  int Budget_Reached() {
    ++budget_tests;
    return data_file.bytes_used() >= byte_budget || budget_tests >= budget_test_limit;
  }

  // Significant-coefficient store.
  // Appends member i of the group at pc, whose cell is ref.
  void Store_Append(Pel_Type *ref, const Image_Coord &pc, int i) {
    LSP.append(static_cast<uint32_t>(ref - store_origin), pc.x + SHF_x[i]);
  }
  // The coefficient at an offset the store holds.
  Pel_Type *Cell(uint32_t offset) const { return store_origin + offset; }
  long Store_Size() const { return LSP.size(); }
  void Release_Store() { LSP.release(); }

  // Node list.
  // Appends the offspring group of member i of the group at pc whose state (new descendant bits merged)
  // is ns, and returns it (valid until the next append).
  Tree_Node &Append_Offspring(long ns, const Image_Coord &pc, int i);
  void Release_Node_List();

  // Context models.
  void Init_Model();
  void Set_Up_Models();

  // Passes: 0 to go on, 1 when the byte budget was reached. Each is a template over the kernel set,
  // instantiated for the side's (Side_Kernels) alone.
  int Sorting_Pass() { return Sorting_Pass_With<Side_Kernels>(); }
  int Refinement_Pass() { return Refinement_Pass_With<Side_Kernels>(); }
  template <Kernels K> int Sorting_Pass_With();
  template <Kernels K> int Refinement_Pass_With();
  template <Kernels K> void Node_Test(Tree_Node &act_node);
  // act_node must not be an entry of the list: the offspring appended may move the list.
  template <Kernels K> void Desc_Test(Tree_Node &act_node);
  void Process_Image();
  // Process_Image in its three stages, for callers that inspect the state before it is released:
  // Start_Coding sets up thresholds, store, models and the root groups; Code_Bit_Planes runs the pass
  // loop and returns 1 when the budget stopped it; Finish_Coding releases the store and the node list.
  void Start_Coding();
  int Code_Bit_Planes();
  void Finish_Coding();

  // Stream-touching steps, one version per side, in the form of the side's kernel set: the fast form
  // (members handled without branches on their states; encoder_side.cpp, decoder_side.cpp) in the
  // library, the plain twin in testing/.
  int Node_Transition(int old_st, const Image_Coord &pc, int *signs);
  int Desc_Transition(int old_st, const Image_Coord &pc);
  void Output_Signs(int nb, int sd, const Image_Coord &pc);
  // Brings the cells that the next tests of group e read or write toward the cache (fast kernels only).
  void Prefetch_Node_Phase(const Tree_Node &e);
  void Prefetch_Desc_Phase(const Tree_Node &e);

#ifdef ENCODER_SIDE
  int Calc_Max_Image();
  Pel_Type Max_Desc_Val(int l, int x, int y, int z);
  // The fast form of the pyramid's levels below the root groups: the cells of each level from the level
  // under it, in sweeps through memory. false (nothing done) for a volume whose bands do not nest as
  // the sweeps take them; the recursion then does the work.
  bool Fill_Max_Levels_Sweeping();
#endif

private:
  void New_Root_Group(int x, int y, int z);
  // The descendant phase stopped by the budget at entry r, whose updated copy is e, with w entries
  // kept before it: closes the gap so the list reads as it would had no entry moved.
  void Close_Sweep(size_t w, size_t r, const Tree_Node &e);
};

// The cells of one group that became significant, gathered for the store's append_cells.
struct Store_Cells {
  uint32_t offset[8];
  int column[8];
  int count = 0;
  void add(uint32_t o, int x) {
    offset[count] = o;
    column[count] = x;
    ++count;
  }
};

// Reads ahead of the refinement pass: how many entries of the store, and how many groups of the node list.
constexpr int Store_Lookahead = 12;
constexpr int Node_Lookahead = 6;

// Reads a session's store in insertion order, the coefficients of the entries that were in it when the
// reader was made. The fast form decodes Store_Lookahead entries ahead of the one it hands out and hints
// each coefficient toward the cache as it decodes it; the plain form decodes each entry when it is taken.
template <Kernels K> class Store_Reader {
public:
  explicit Store_Reader(const Coding_Session &s)
      : cursor(s.LSP), origin(s.store_origin), undecoded(static_cast<size_t>(s.LSP.size())) {
    if constexpr (K == Kernels::fast) {
      while (decoded < Store_Lookahead && undecoded > 0) decode_ahead();
    }
  }
  Pel_Type *next() {
    if constexpr (K == Kernels::plain) {
      return origin + cursor.next();
    } else {
      if (undecoded > 0) decode_ahead();
      return origin + ahead[taken++ % Ring];
    }
  }

private:
  void decode_ahead() {
    const uint32_t offset = cursor.next();
    Prefetch(origin + offset, true);
    ahead[decoded++ % Ring] = offset;
    --undecoded;
  }

  static constexpr unsigned Ring = 16; // a power of two above Store_Lookahead
  static_assert(Store_Lookahead < static_cast<int>(Ring), "the ring holds the entries read ahead");
  Store_Cursor cursor;
  Pel_Type *origin;
  size_t undecoded; // entries the cursor has not reached
  uint32_t ahead[Ring] = {};
  unsigned decoded = 0; // entries decoded, and handed out (both modulo 2^32)
  unsigned taken = 0;
};

#ifdef ENCODER_SIDE
// Exponent of the first threshold for the largest magnitude max: trunc(ln(max) / ln 2) with ln(max)
// rounded to double; 0 when max is below 1 (nothing to code above the first plane, or all zero).
int Top_Bit_Plane(Pel_Type max);
#endif

} // namespace lossy_gray::detail::CODING_SIDE
