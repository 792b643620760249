// The clip layer's thread pool and its background jobs: every job runs once whatever the number of
// threads, failures come back (the first by index; a background job's through its future), threads
// that cannot be started leave their jobs to those that did (the caller's own thread at least) instead
// of ending the process, and background jobs run while the caller goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "background_jobs.h"
#include "thread_pool.h"

using namespace lossy_gray::detail;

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

TEST(Background_Jobs, EveryJobRunsOnceAndFailuresComeBackThroughItsFuture) {
  for (int allowed : {0, 1, 3}) {
    SCOPED_TRACE(allowed);
    std::atomic<int> started{0};
    std::vector<std::atomic<int>> runs(100);
    std::vector<std::future<void>> done;
    {
      Background_Jobs jobs(3, Starter_Allowing(allowed, &started));
      EXPECT_EQ(jobs.helpers(), allowed);
      for (size_t i = 0; i < runs.size(); ++i)
        done.push_back(jobs.submit([&runs, i] {
          ++runs[i];
          if (i == 42) throw std::runtime_error("job 42");
        }));
      for (size_t i = 0; i < done.size(); ++i) {
        if (i == 42) {
          EXPECT_THROW(done[i].get(), std::runtime_error);
        } else {
          done[i].get();
        }
      }
    }
    for (const std::atomic<int> &r : runs) EXPECT_EQ(r.load(), 1);
  }
}

TEST(Background_Jobs, AJobRunsWhileTheCallerGoesOnAndWaitingOnesAreDroppedAtTheEnd) {
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<int> later{0};
  std::future<void> first;
  {
    Background_Jobs jobs(1);
    ASSERT_EQ(jobs.helpers(), 1);
    // The helper holds the first job until the caller, after submit, lets it go: inside submit it
    // would wait forever.
    first = jobs.submit([released] { released.wait(); });
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(1)), std::future_status::timeout);
    for (int i = 0; i < 5; ++i) jobs.submit([&later] { ++later; });
    go.set_value();
    first.get();
  } // the five may or may not have run by now; the end neither hangs nor leaves a job running
}
