// Jobs handed to helper threads that run them while the caller goes on (reading the next frames,
// writing what is done); the caller keeps each job's future to learn when it is done and to get its
// failure. Without helpers (one thread asked, or none could be started) a job runs inside submit(), so
// the outcome never depends on how many threads there are, only the time does. A job's transforms stay
// on its thread.
#ifndef LG_BACKGROUND_JOBS_H
#define LG_BACKGROUND_JOBS_H

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "thread_pool.h"

namespace lossy_gray::detail::lg_clip {

class Background_Jobs {
public:
  // Up to `helpers` threads (fewer when the system has no more to give).
  explicit Background_Jobs(int helpers);
  Background_Jobs(int helpers, const Thread_Starter &start);
  Background_Jobs(const Background_Jobs &) = delete;
  Background_Jobs &operator=(const Background_Jobs &) = delete;
  // Jobs not yet started are dropped; the running ones finish first.
  ~Background_Jobs();

  std::future<void> submit(std::function<void()> job);
  int helpers() const { return static_cast<int>(threads_.size()); }

private:
  void serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace lossy_gray::detail::lg_clip

#endif
