// Memory for the large blocks (a group's volume): fresh pages cost a fault each, and a 1080p volume
// of 4 KiB pages takes tens of thousands of them. Where the system offers huge pages on request, a
// large block is aligned to them and asks for them; elsewhere, or when asking fails, it is plain memory.
#ifndef LG_LARGE_BLOCKS_H
#define LG_LARGE_BLOCKS_H

#include <cstddef>
#include <vector>

namespace lossy_gray::detail {

// nullptr when the memory is not to be had (from operator new). Free with Free_Large_Block.
void *Allocate_Large_Block(size_t bytes);
// The same without huge pages, aligned to a cache line: the plain twin.
void *Allocate_Plain_Block(size_t bytes);
// Either kind; nullptr is let through.
void Free_Large_Block(void *block);

// Asks for huge pages for the whole huge pages inside [start, start + bytes), before their first touch
// (Linux's transparent huge pages on request; nothing elsewhere). A fresh page costs a fault: about
// 14 us per 4 KiB page on the virtual machines measured (docs/benchmarks.md), for 2 MiB as for 4 KiB.
void Advise_Huge_Pages(void *start, size_t bytes);

// v sized to count elements for a caller that then writes every one of them: the elements already
// there keep their values (not filled again), new ones are value-initialised (zero). Storage that must
// grow is taken afresh and advised before that initialisation touches it.
template <class T>
void Size_For_Overwrite(std::vector<T> &v, size_t count) {
  if (v.capacity() < count) {
    std::vector<T>().swap(v); // the old storage goes first: never both at once
    v.reserve(count);
    Advise_Huge_Pages(v.data(), count * sizeof(T));
  }
  v.resize(count);
}

// A block that grows at its end (a list), from nullptr and 0 bytes on: the same address or a new one
// holding the first old_bytes, or nullptr (the old block kept) when the memory is not to be had. On
// Linux a large one has pages of its own, which grow by remapping: never copied, and never leaving the
// old copy behind as a hole in the heap (after large blocks came and went, the heap's allocator serves
// blocks of tens of MiB from the heap, where each growth copies and the holes stay resident).
// Elsewhere, and while small, it is realloc's.
void *Resize_Growing_Block(void *block, size_t old_bytes, size_t new_bytes);
void Free_Growing_Block(void *block, size_t bytes);

} // namespace lossy_gray::detail

#endif
