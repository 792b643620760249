// The significant-coefficient store: the volume offsets of the coefficients found significant, in the
// order they were found. It is read only in that order, from the first entry on, so each entry is kept
// as a 16-bit step from the entry before: the coordinate differences packed as dx (6 bits), dy (6 bits)
// and dz (4 bits). Consecutive entries are members of one group or of neighbouring groups, so about 95%
// of the steps fit; the others are written as the escape word 0 (never a real step: no cell enters the
// store twice) with the whole offset in a side list. About 2.2 bytes an entry where an offset takes 4.
#ifndef LG_SIGNIFICANT_STORE_H
#define LG_SIGNIFICANT_STORE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "failure.h"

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

  size_t size() const { return count; }
  void push_back(T v) {
    if (free_slots == 0) add_block();
    *next_slot++ = v;
    --free_slots;
    ++count;
  }
  const T &operator[](size_t i) const { return blocks[i >> Shift][i & (Block_Size - 1)]; }
  // The entries from index b * Block_Size on, up to the end of their block.
  const T *block(size_t b) const { return blocks[b]; }
  void release() {
    for (size_t b = 0; b < used_blocks; ++b) std::free(blocks[b]);
    std::free(blocks);
    blocks = nullptr;
    next_slot = nullptr;
    count = free_slots = used_blocks = table_size = 0;
  }

private:
  // Inline: this class is shared by all sides, whose engine libraries are linked together in tests.
  void add_block() {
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
    free_slots = Block_Size;
  }

  T **blocks = nullptr;
  T *next_slot = nullptr;
  size_t count = 0;
  size_t free_slots = 0;
  size_t used_blocks = 0;
  size_t table_size = 0;
};

class Significant_Store {
public:
  // Empties the store for a volume whose cell (x, y, z) lies at x * x_stride + y * y_stride + z * z_stride.
  void start(std::ptrdiff_t x_stride, std::ptrdiff_t y_stride, std::ptrdiff_t z_stride) {
    release();
    stride_x = static_cast<int32_t>(x_stride);
    stride_y = static_cast<int32_t>(y_stride);
    stride_z = static_cast<int32_t>(z_stride);
  }
  // Appends the cell at `offset`, which is (x, y, z).
  void append(uint32_t offset, int x, int y, int z) {
    const unsigned word = Step_Word(x - last_x, y - last_y, z - last_z);
    if (word == 0) escapes.push_back(offset);
    words.push_back(static_cast<uint16_t>(word));
    last_x = x;
    last_y = y;
    last_z = z;
  }
  long size() const { return static_cast<long>(words.size()); }
  void release() {
    words.release();
    escapes.release();
    last_x = last_y = last_z = 0;
  }

  // The word of a step, or 0 (the escape) when a difference is outside its field.
  static unsigned Step_Word(int dx, int dy, int dz) {
    if (dx < -32 || dx > 31 || dy < -32 || dy > 31 || dz < -8 || dz > 7) return 0;
    return (static_cast<unsigned>(dx) & 63) << 10 | (static_cast<unsigned>(dy) & 63) << 4 |
           (static_cast<unsigned>(dz) & 15);
  }
  // The change of offset a step word (not the escape) stands for.
  int32_t step(unsigned word) const {
    const int32_t dx = static_cast<int32_t>((word >> 10) ^ 32) - 32;
    const int32_t dy = static_cast<int32_t>(((word >> 4) & 63) ^ 32) - 32;
    const int32_t dz = static_cast<int32_t>((word & 15) ^ 8) - 8;
    return dx * stride_x + dy * stride_y + dz * stride_z;
  }

private:
  friend class Store_Cursor;
  static constexpr int Word_Shift = 15;  // 64 KiB blocks
  static constexpr int Escape_Shift = 14;
  static constexpr size_t Words_Per_Block = size_t{1} << Word_Shift;
  Block_List<uint16_t, Word_Shift> words;
  Block_List<uint32_t, Escape_Shift> escapes;
  int last_x = 0, last_y = 0, last_z = 0;
  int32_t stride_x = 0, stride_y = 0, stride_z = 0;
};

// Reads a store's offsets in insertion order, from the first entry; next() must not pass the end.
class Store_Cursor {
public:
  explicit Store_Cursor(const Significant_Store &s) : store(s) {}
  uint32_t next() {
    if (left == 0) {
      word = store.words.block(block++);
      left = Significant_Store::Words_Per_Block;
    }
    --left;
    const unsigned w = *word++;
    if (w == 0)
      offset = store.escapes[escape++];
    else
      offset += static_cast<uint32_t>(store.step(w));
    return offset;
  }

private:
  const Significant_Store &store;
  const uint16_t *word = nullptr;
  size_t block = 0;
  size_t left = 0; // words of the current block not yet read
  size_t escape = 0;
  uint32_t offset = 0;
};

#endif
