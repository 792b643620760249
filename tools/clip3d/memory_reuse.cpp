// glibc's malloc tuning; other C libraries keep their defaults.
#include "memory_reuse.h"

#include <cstdlib> // says which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace clip3d {

void Keep_Freed_Memory() {
#if defined(__GLIBC__) && defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
  mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest glibc takes; a group's frames and volumes are below it
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

} // namespace clip3d
