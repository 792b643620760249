// The significant-coefficient store: the volume offsets of the coefficients found significant, in the
// order they were found. It is read only in that order, from the first entry on, so each entry is kept
// as a 16-bit step from the entry before: dx whole columns (4 bits, -8 to 7; a column is the run of cells
// of one x) and a rest within 2048 cells either way (12 bits). Consecutive entries are members of one
// group or of neighbouring groups, so about 95% of the steps fit; the others are written as the escape
// word 0 (never a real step: no cell enters the store twice) with the whole offset in a side list. About
// 2.15 bytes an entry where an offset takes 4.
#ifndef LG_SIGNIFICANT_STORE_H
#define LG_SIGNIFICANT_STORE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "failure.h"

// Out of line and out of the way: a list's growth is rare, and inlined it would take registers from
// the loops that append.
#if defined(__GNUC__)
#define LG_RARE_STEP __attribute__((cold, noinline))
#else
#define LG_RARE_STEP
#endif

namespace lossy_gray::detail {

// A list of T that grows by blocks of 2^Shift entries: no entry ever moves and no block is copied, so a
// large list never needs room for two copies of itself. Growth is checked with Test_Pointer, origin
// "LSP".
template <class T, int Shift> class Block_List {
public:
  static constexpr size_t Block_Size = size_t{1} << Shift;

  Block_List() = default;
  ~Block_List() { release(); }
  Block_List(const Block_List &) = delete;
  Block_List &operator=(const Block_List &) = delete;

  size_t size() const { return used_blocks * Block_Size - static_cast<size_t>(block_end - next_slot); }
  void push_back(T v) {
    if (next_slot == block_end) add_block();
    *next_slot++ = v;
  }
  // Room for n entries in the last block, where next_slots() writes them and advance(n) keeps them.
  bool room_for(size_t n) const { return static_cast<size_t>(block_end - next_slot) >= n; }
  T *next_slots() { return next_slot; }
  void advance(size_t n) { next_slot += n; }
  const T &operator[](size_t i) const { return blocks[i >> Shift][i & (Block_Size - 1)]; }
  // The entries from index b * Block_Size on, up to the end of their block.
  const T *block(size_t b) const { return blocks[b]; }
  void release() {
    for (size_t b = 0; b < used_blocks; ++b) std::free(blocks[b]);
    std::free(blocks);
    blocks = nullptr;
    next_slot = block_end = nullptr;
    used_blocks = table_size = 0;
  }

private:
  // Inline: this class is shared by all sides, whose engine libraries are linked together in tests.
  LG_RARE_STEP void add_block() {
    if (used_blocks == table_size) {
      const size_t wanted = table_size < 64 ? 64 : 2 * table_size;
      void *table = std::realloc(blocks, wanted * sizeof(T *));
      Test_Pointer(table, "LSP");
      blocks = static_cast<T **>(table);
      table_size = wanted;
    }
    void *block = std::malloc(Block_Size * sizeof(T));
    Test_Pointer(block, "LSP");
    blocks[used_blocks++] = static_cast<T *>(block);
    next_slot = static_cast<T *>(block);
    block_end = next_slot + Block_Size;
  }

  T **blocks = nullptr;
  T *next_slot = nullptr; // in the last block
  T *block_end = nullptr;
  size_t used_blocks = 0;
  size_t table_size = 0;
};

class Significant_Store {
public:
  // Empties the store for a volume whose cells of column x + 1 lie x_stride after those of column x.
  void start(std::ptrdiff_t x_stride) {
    release();
    stride_x = static_cast<int32_t>(x_stride);
    for (int k = 0; k < 16; ++k) column_step[k] = ((k ^ 8) - 8) * stride_x;
  }
  // Appends the cell at `offset`, in column x. The column only makes the step fit more often: whatever
  // dx, the rest makes up the difference, and the offset read back is exact.
  void append(uint32_t offset, int x) {
    const int dx = x - last_x;
    const unsigned word = Step_Word(dx, static_cast<int32_t>(offset - last_offset) - dx * stride_x);
    if (word == 0) escapes.push_back(offset);
    words.push_back(static_cast<uint16_t>(word));
    last_x = x;
    last_offset = offset;
  }
  // Appends n cells, cell k at offsets[k] in column columns[k], as append does for each: the fast twin
  // of append for the members of one group, with the store's state in registers meanwhile.
  void append_cells(const uint32_t *offsets, const int *columns, int n) {
    if (!words.room_for(static_cast<size_t>(n))) {
      for (int k = 0; k < n; ++k) append(offsets[k], columns[k]);
      return;
    }
    uint16_t *slot = words.next_slots();
    int x = last_x;
    uint32_t offset = last_offset;
    for (int k = 0; k < n; ++k) {
      const int dx = columns[k] - x;
      const unsigned word = Step_Word(dx, static_cast<int32_t>(offsets[k] - offset) - dx * stride_x);
      if (word == 0) escapes.push_back(offsets[k]);
      slot[k] = static_cast<uint16_t>(word);
      x = columns[k];
      offset = offsets[k];
    }
    words.advance(static_cast<size_t>(n));
    last_x = x;
    last_offset = offset;
  }
  long size() const { return static_cast<long>(words.size()); }
  // Entries written as the escape (a measure of how compact the store is).
  long escaped() const { return static_cast<long>(escapes.size()); }
  void release() {
    words.release();
    escapes.release();
    last_x = 0;
    last_offset = 0;
  }

  // The word of a step of dx columns and `rest` cells, or 0 (the escape) when either is out of its field.
  static constexpr unsigned Step_Word(int dx, int32_t rest) {
    // Each biased to its field's unsigned range: in range exactly when below the field's size.
    const unsigned bx = static_cast<unsigned>(dx + 8), br = static_cast<unsigned>(rest + 2048);
    return ((bx < 16) & (br < 4096)) != 0 ? ((bx ^ 8) << 12 | (br ^ 2048)) : 0;
  }
  // The change of offset a step word (not the escape) stands for.
  int32_t step(unsigned word) const {
    const int32_t rest = static_cast<int32_t>((word & 0xFFF) ^ 0x800) - 0x800;
    return column_step[word >> 12] + rest;
  }

private:
  friend class Store_Cursor;
  static constexpr int Word_Shift = 15; // 64 KiB blocks
  static constexpr int Escape_Shift = 14;
  static constexpr size_t Words_Per_Block = size_t{1} << Word_Shift;
  Block_List<uint16_t, Word_Shift> words;
  Block_List<uint32_t, Escape_Shift> escapes;
  int last_x = 0;
  uint32_t last_offset = 0;
  int32_t stride_x = 0;
  int32_t column_step[16] = {}; // the offset change of each dx field, -8 to 7 columns
};

// Reads a store's offsets in insertion order, from the first entry; no read may pass the end.
class Store_Cursor {
public:
  explicit Store_Cursor(const Significant_Store &s) : store(s) {}
  // The next offset.
  uint32_t next() {
    if (word == block_end) {
      word = store.words.block(block++);
      block_end = word + Significant_Store::Words_Per_Block;
    }
    const unsigned step_word = *word++;
    if (step_word != 0)
      last += static_cast<uint32_t>(store.step(step_word));
    else
      last = store.escapes[escape++];
    return last;
  }

private:
  const Significant_Store &store;
  const uint16_t *word = nullptr;
  const uint16_t *block_end = nullptr;
  size_t block = 0;
  size_t escape = 0;
  uint32_t last = 0; // the offset read last
};

} // namespace lossy_gray::detail

#endif
