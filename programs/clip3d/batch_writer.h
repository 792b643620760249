// Decoded frames written batch by batch, on a thread of its own while the caller decodes the next batch
// (so that writing does not hold the decoding threads up), or in the caller's own call when one thread is
// asked. At most one batch waits: memory stays that of two batches. The frames and their order are the
// same either way.
#ifndef CLIP3D_BATCH_WRITER_H
#define CLIP3D_BATCH_WRITER_H

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "frame_sink.h"

namespace clip3d {

class Batch_Writer {
public:
  Batch_Writer(Frame_Sink &sink, bool own_thread);
  // Drops a batch still waiting (the run has failed) once the one being written is done.
  ~Batch_Writer();
  Batch_Writer(const Batch_Writer &) = delete;
  Batch_Writer &operator=(const Batch_Writer &) = delete;

  // Waits while a batch is waiting; throws the failure of an earlier batch's writing.
  void write(std::vector<Frame> frames);
  // Returns once every batch is written; throws the writing's failure.
  void finish();

private:
  void serve();
  void rethrow_failure();

  Frame_Sink &sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Frame> waiting_;
  bool has_waiting_ = false, writing_ = false, stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_; // last: started once the rest is ready
};

} // namespace clip3d

#endif
