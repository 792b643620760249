// Runs jobs 0 .. count - 1 on a number of threads. Results go wherever each job puts them (by its
// index), so the outcome does not depend on the number of threads; the first failure by index is
// rethrown once all jobs are done.
#ifndef CLIP3D_THREAD_POOL_H
#define CLIP3D_THREAD_POOL_H

#include <cstddef>
#include <functional>

namespace clip3d {

void Parallel_For(size_t count, int threads, const std::function<void(size_t)> &job);

// The number of threads "all cores" means here (at least 1).
int Default_Threads();

} // namespace clip3d

#endif
