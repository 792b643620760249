// Large blocks aligned to the huge page size, whose whole huge pages are advised to be huge (Linux's
// transparent huge pages in their "on request" mode); plain aligned memory elsewhere. The memory comes
// from operator new, as every other allocation of the library, so that it fails the same way.
#include "large_blocks.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t Huge_Page = size_t{2} << 20;
constexpr size_t Cache_Line = 64;

// `bytes` at a multiple of `alignment` inside a larger block, whose start is kept just below.
void *Aligned(size_t alignment, size_t bytes) {
  const size_t extra = alignment + sizeof(unsigned char *);
  if (bytes > SIZE_MAX - extra) return nullptr;
  unsigned char *const raw = new (std::nothrow) unsigned char[bytes + extra];
  if (raw == nullptr) return nullptr;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + extra) & ~(uintptr_t{alignment} - 1);
  reinterpret_cast<unsigned char **>(start)[-1] = raw;
  return reinterpret_cast<void *>(start);
}

} // namespace

void *Allocate_Plain_Block(size_t bytes) { return Aligned(Cache_Line, bytes); }

void *Allocate_Large_Block(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= 2 * Huge_Page) {
    void *block = Aligned(Huge_Page, bytes);
    // The tail short of a whole huge page stays in small pages; a refusal leaves it all so.
    if (block != nullptr) madvise(block, bytes / Huge_Page * Huge_Page, MADV_HUGEPAGE);
    return block;
  }
#endif
  return Allocate_Plain_Block(bytes);
}

void Free_Large_Block(void *block) {
  if (block != nullptr) delete[] static_cast<unsigned char **>(block)[-1];
}
