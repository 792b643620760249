// The decode's batch writer: on its own thread or in the caller's call, every frame reaches the sink
// once and in order; a sink's failure comes back to the caller, and nothing after it is written.
#include <gtest/gtest.h>

#include <vector>

#include "batch_writer.h"
#include "clip_error.h"

using namespace clip3d;

namespace {

// Keeps the first sample of every frame written; fails on the frame numbered `fail_at` (-1: never).
class Recording_Sink : public Frame_Sink {
public:
  explicit Recording_Sink(int fail_at = -1) : fail_at_(fail_at) {}
  void write(const Frame &frame) override {
    if (frame.planes[0][0] == fail_at_) throw Clip_Error("out.y4m: write failed");
    written.push_back(frame.planes[0][0]);
  }
  void commit() override {}
  std::vector<int> written;

private:
  int fail_at_;
};

std::vector<Frame> Numbered_Frames(int first, int count) {
  std::vector<Frame> frames(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) frames[static_cast<size_t>(i)].planes = {{static_cast<uint16_t>(first + i)}};
  return frames;
}

} // namespace

TEST(Batch_Writer, EveryFrameOnceInOrderWithOrWithoutItsThread) {
  for (bool own_thread : {false, true}) {
    Recording_Sink sink;
    {
      Batch_Writer writer(sink, own_thread);
      int next = 0;
      for (int count : {16, 0, 3, 32, 1, 16}) {
        writer.write(Numbered_Frames(next, count));
        next += count;
      }
      writer.finish();
      std::vector<int> expected;
      for (int i = 0; i < next; ++i) expected.push_back(i);
      EXPECT_EQ(sink.written, expected) << "own thread: " << own_thread;
    }
    Batch_Writer idle(sink, own_thread);
    idle.finish(); // nothing to write
  }
}

TEST(Batch_Writer, TheSinksFailureReachesTheCallerAndStopsTheWriting) {
  for (bool own_thread : {false, true}) {
    Recording_Sink sink(20);
    bool thrown = false;
    try {
      Batch_Writer writer(sink, own_thread);
      for (int batch = 0; batch < 8; ++batch) writer.write(Numbered_Frames(batch * 16, 16));
      writer.finish();
    } catch (const Clip_Error &e) {
      thrown = true;
      EXPECT_STREQ(e.what(), "out.y4m: write failed");
    }
    EXPECT_TRUE(thrown) << "own thread: " << own_thread;
    ASSERT_EQ(sink.written.size(), 20u) << "own thread: " << own_thread;
    EXPECT_EQ(sink.written.back(), 19);
  }
}
