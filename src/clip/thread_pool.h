// Runs jobs 0 .. count - 1 on a number of threads. Results go wherever each job puts them (by its
// index), so the outcome does not depend on the number of threads; the first failure by index is
// rethrown once all jobs are done. A helper thread that cannot be started leaves its share to the
// threads that did start (at least the caller's own), so a busy system slows the work, never ends it.
// The jobs' transforms stay on their threads: the jobs side by side keep the cores busy.
#ifndef LG_THREAD_POOL_H
#define LG_THREAD_POOL_H

#include <cstddef>
#include <functional>
#include <thread>

namespace lossy_gray::detail::lg_clip {

// `start` starts one helper thread running its argument; the tests give one that fails.
using Thread_Starter = std::function<std::thread(std::function<void()>)>;

void Parallel_For(size_t count, int threads, const std::function<void(size_t)> &job);
void Parallel_For(size_t count, int threads, const std::function<void(size_t)> &job, const Thread_Starter &start);

// The number of threads "all cores" means here (at least 1).
int Default_Threads();

} // namespace lossy_gray::detail::lg_clip

#endif
