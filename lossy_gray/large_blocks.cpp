// Large blocks aligned to the huge page size and advised to use huge pages (Linux's transparent huge
// pages in their "on request" mode); plain aligned memory elsewhere.
#include "large_blocks.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t Huge_Page = size_t{2} << 20;
constexpr size_t Cache_Line = 64;

void *Aligned(size_t alignment, size_t bytes) {
  const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

} // namespace

void *Allocate_Plain_Block(size_t bytes) { return Aligned(Cache_Line, bytes); }

void *Allocate_Large_Block(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= 2 * Huge_Page) {
    void *block = Aligned(Huge_Page, bytes);
    // A refusal leaves the block as it is: plain pages.
    if (block != nullptr) madvise(block, (bytes + Huge_Page - 1) / Huge_Page * Huge_Page, MADV_HUGEPAGE);
    return block;
  }
#endif
  return Allocate_Plain_Block(bytes);
}

void Free_Large_Block(void *block) { std::free(block); }
