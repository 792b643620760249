// glibc's malloc tuning; other C libraries keep their defaults.
#include "memory_reuse.h"

#include <cstdlib> // says which C library this is
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace clip3d {

void Keep_Freed_Memory() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD) && defined(M_ARENA_MAX)
  mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest glibc takes; a group's frames and volumes are below it
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // One heap per core: threads that come and go (a decode's helpers, batch after batch, and its writer)
  // take the memory those before them freed instead of heaps of their own.
  const unsigned cores = std::thread::hardware_concurrency();
  mallopt(M_ARENA_MAX, cores == 0 ? 1 : static_cast<int>(cores));
#endif
}

} // namespace clip3d
