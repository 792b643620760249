// One writer thread taking one batch at a time from the caller.
#include "batch_writer.h"

#include <system_error>

namespace clip3d {

// Whether thread_ is joinable decides the mode from here on: write, finish and the destructor all
// test it, and without a thread write calls the sink directly.
Batch_Writer::Batch_Writer(Frame_Sink &sink, bool own_thread) : sink_(sink) {
  if (!own_thread) return;
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error &) {
    // No thread to be had: the caller writes.
  }
}

Batch_Writer::~Batch_Writer() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that serve cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Batch_Writer::write(std::vector<Frame> frames) {
  if (!thread_.joinable()) {
    for (const Frame &frame : frames) sink_.write(frame);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // A failure must end the wait too: the thread has then returned and will not empty the slot
  // again.
  changed_.wait(lock, [this] { return !has_waiting_ || failure_; });
  rethrow_failure();
  waiting_ = std::move(frames);
  has_waiting_ = true;
  changed_.notify_all();
}

void Batch_Writer::finish() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty slot is not enough, because the batch taken from it may still be on its way to the
  // sink.
  changed_.wait(lock, [this] { return (!has_waiting_ && !writing_) || failure_; });
  rethrow_failure();
}

void Batch_Writer::rethrow_failure() {
  if (failure_) std::rethrow_exception(failure_);
}

void Batch_Writer::serve() {
  for (;;) {
    std::vector<Frame> frames;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return has_waiting_ || stopping_; });
      // Tested before the waiting batch is taken, which is how the destructor drops it.
      if (stopping_) return;
      frames = std::move(waiting_);
      has_waiting_ = false;
      // Changed under the same lock as has_waiting_, so finish cannot see both false while a batch
      // is in hand.
      writing_ = true;
    }
    changed_.notify_all(); // room for the next batch
    std::exception_ptr failure;
    try {
      // Runs without the lock, so the caller can hand over the next batch meanwhile.
      for (const Frame &frame : frames) sink_.write(frame);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      writing_ = false;
      if (failure) failure_ = failure;
    }
    changed_.notify_all();
    if (failure) return;
  }
}

} // namespace clip3d
