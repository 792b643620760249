// Worker threads that take the next job index from a shared counter.
#include "thread_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <vector>

#include "wavelet_fast.h"

namespace lossy_gray::detail::lg_clip {

void Parallel_For(size_t count, int threads, const std::function<void(size_t)> &job) {
  Parallel_For(count, threads, job, [](std::function<void()> f) { return std::thread(std::move(f)); });
}

void Parallel_For(size_t count, int threads, const std::function<void(size_t)> &job, const Thread_Starter &start) {
  std::vector<std::exception_ptr> failures(count);
  std::atomic<size_t> next{0};
  auto work = [&] {
    const Transforms_Stay_Here stay; // the groups side by side keep the cores busy
    for (size_t i; (i = next++) < count;) {
      try {
        job(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  const size_t helpers = threads > 1 ? std::min(count, static_cast<size_t>(threads)) - 1 : 0;
  std::vector<std::thread> pool;
  pool.reserve(helpers); // no allocation between starting a thread and keeping it
  try {
    for (size_t t = 0; t < helpers; ++t) pool.push_back(start(work));
  } catch (const std::system_error &) {
    // No more threads to be had now: the ones started and this one share the jobs.
  }
  work();
  for (std::thread &t : pool) t.join();
  for (const std::exception_ptr &e : failures)
    if (e) std::rethrow_exception(e);
}

int Default_Threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

} // namespace lossy_gray::detail::lg_clip
