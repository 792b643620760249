// Large blocks aligned to the huge page size, whose whole huge pages are advised to be huge (Linux's
// transparent huge pages in their "on request" mode); plain aligned memory elsewhere. The memory comes
// from operator new, as every other allocation of the library, so that it fails the same way.
#include "large_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lossy_gray::detail {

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

void Advise_Huge_Pages(void *start, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + Huge_Page - 1) & ~(uintptr_t{Huge_Page} - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(uintptr_t{Huge_Page} - 1);
  // The parts short of a whole huge page stay in small pages; a refusal leaves it all so.
  if (start != nullptr && end > first) madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

void *Allocate_Large_Block(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= 2 * Huge_Page) {
    void *block = Aligned(Huge_Page, bytes);
    Advise_Huge_Pages(block, bytes);
    return block;
  }
#endif
  return Allocate_Plain_Block(bytes);
}

void Free_Large_Block(void *block) {
  if (block != nullptr) delete[] static_cast<unsigned char **>(block)[-1];
}

// ThreadSanitizer does not follow pages that mremap moves: a block moved onto addresses another thread
// used before would be taken for a race. Its builds grow every block with realloc.
#if defined(__SANITIZE_THREAD__)
#define LG_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LG_THREAD_SANITIZER 1
#endif
#endif
#if defined(__linux__) && defined(MREMAP_MAYMOVE) && !defined(LG_THREAD_SANITIZER)
#define LG_MAPPED_GROWTH 1
#endif

namespace {
#if defined(LG_MAPPED_GROWTH)
// Growing blocks from this size on have pages of their own.
constexpr size_t Mapped_Growth = size_t{1} << 20;
#endif
} // namespace

void *Resize_Growing_Block(void *block, size_t old_bytes, size_t new_bytes) {
#if defined(LG_MAPPED_GROWTH)
  if (new_bytes >= Mapped_Growth) {
    if (old_bytes >= Mapped_Growth) {
      void *moved = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
      return moved == MAP_FAILED ? nullptr : moved;
    }
    void *mapped = mmap(nullptr, new_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    if (old_bytes > 0) std::memcpy(mapped, block, old_bytes);
    std::free(block);
    return mapped;
  }
#endif
  (void)old_bytes;
  return std::realloc(block, new_bytes);
}

void Free_Growing_Block(void *block, size_t bytes) {
#if defined(LG_MAPPED_GROWTH)
  if (bytes >= Mapped_Growth) {
    munmap(block, bytes);
    return;
  }
#endif
  (void)bytes;
  std::free(block);
}

} // namespace lossy_gray::detail
