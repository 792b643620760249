// The clip layer's thread pool: every job runs once whatever the number of threads, the first failure by
// index comes back, and threads that cannot be started leave their jobs to those that did (the caller's
// own thread at least) instead of ending the process.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "thread_pool.h"

using namespace lg_clip;

namespace {

// Starts real threads until `allowed` have been started, then fails as a system out of threads does.
Thread_Starter Starter_Allowing(int allowed, std::atomic<int> *started) {
  return [allowed, started](std::function<void()> f) {
    if (started->load() >= allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++*started;
    return std::thread(std::move(f));
  };
}

} // namespace

TEST(Thread_Pool, EveryJobRunsOnceWhateverThreadsCanBeStarted) {
  for (int allowed : {0, 1, 3, 100}) {
    SCOPED_TRACE(allowed);
    std::vector<std::atomic<int>> runs(200);
    std::atomic<int> started{0};
    Parallel_For(runs.size(), 5, [&](size_t i) { ++runs[i]; }, Starter_Allowing(allowed, &started));
    for (const std::atomic<int> &r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_EQ(started.load(), std::min(allowed, 4));
  }
}

TEST(Thread_Pool, TheFirstFailureByIndexComesBackAfterAllJobs) {
  std::atomic<int> done{0};
  try {
    Parallel_For(50, 4, [&](size_t i) {
      ++done;
      if (i == 7 || i == 30) throw std::runtime_error("job " + std::to_string(i));
    });
    ADD_FAILURE() << "no failure came back";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "job 7");
  }
  EXPECT_EQ(done.load(), 50);
}
