// Helper threads serving one queue of jobs, first in first out.
#include "background_jobs.h"

#include <system_error>

#include "wavelet_fast.h"

namespace lossy_gray::detail::lg_clip {

Background_Jobs::Background_Jobs(int helpers)
    : Background_Jobs(helpers, [](std::function<void()> f) { return std::thread(std::move(f)); }) {}

Background_Jobs::Background_Jobs(int helpers, const Thread_Starter &start) {
  threads_.reserve(helpers > 0 ? static_cast<size_t>(helpers) : 0); // no allocation between starting and keeping
  try {
    for (int t = 0; t < helpers; ++t) threads_.push_back(start([this] { serve(); }));
  } catch (const std::system_error &) {
    // No more threads to be had now: the ones started serve the queue (none: the caller runs the jobs).
  }
}

Background_Jobs::~Background_Jobs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread &t : threads_) t.join();
}

std::future<void> Background_Jobs::submit(std::function<void()> job) {
  std::packaged_task<void()> task([job = std::move(job)] {
    const Transforms_Stay_Here stay; // the jobs side by side (or one thread, as asked) keep to their threads
    job();
  });
  std::future<void> done = task.get_future();
  if (threads_.empty()) {
    task(); // a failure stays in the future, as on a helper
    return done;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return done;
}

void Background_Jobs::serve() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

} // namespace lossy_gray::detail::lg_clip
