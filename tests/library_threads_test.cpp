// Sessions share nothing: several threads encoding, decoding and cutting different groups at once get
// exactly the bytes and frames that the same calls give one after the other.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "library_fixture.h"

namespace {

// One job fixes three calls: rate is the encoding rate, and Run_Job derives the decoding and
// cutting rates from it.
struct Job {
  int width, height, bytes, smoothing;
  float rate;
};

struct Result {
  Bytes coded;
  std::vector<uint16_t> frames;
  Bytes cut;
};

// Works only on its arguments and locals. The test passes the job's index as seed in both passes,
// so both start from the same group.
Result Run_Job(const Job &j, unsigned seed) {
  const lossy_gray::Group g = Synthetic_Group(j.width, j.height, j.bytes, seed);
  Result r;
  r.coded = lossy_gray::encode(g, j.rate, j.smoothing);
  // For a job at 1.0 this decodes at 0.5 and the cut below runs at about 0.33, both under the
  // coded rate, so neither call just takes the whole stream.
  r.frames = lossy_gray::decode(r.coded.data(), r.coded.size(), j.rate / 2).frames.samples;
  r.cut = lossy_gray::cut(r.coded.data(), r.coded.size(), j.rate / 3);
  return r;
}

TEST(LibraryThreads, ConcurrentCallsGiveTheSequentialResults) {
  const std::vector<Job> jobs = {{176, 144, 1, 0, 1.0f}, {128, 128, 2, 5, 0.5f}, {131, 117, 1, 3, 2.0f},
                                 {113, 113, 1, 7, 4.0f}, {200, 120, 2, 1, 0.25f}, {144, 128, 1, 0, 0.8f}};
  std::vector<Result> sequential;
  for (size_t i = 0; i < jobs.size(); ++i) sequential.push_back(Run_Job(jobs[i], static_cast<unsigned>(i)));

  for (int round = 0; round < 2; ++round) {
    // Sized before any thread starts: each thread assigns only its own element and the vector
    // never reallocates, so no lock is needed.
    std::vector<Result> concurrent(jobs.size());
    std::vector<std::thread> threads;
    // i is captured by value because the loop goes on changing it while the threads run.
    for (size_t i = 0; i < jobs.size(); ++i)
      threads.emplace_back([&, i] { concurrent[i] = Run_Job(jobs[i], static_cast<unsigned>(i)); });
    // Joining must come before the results are read.
    for (std::thread &t : threads) t.join();
    for (size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_EQ(concurrent[i].coded, sequential[i].coded) << "job " << i;
      EXPECT_EQ(concurrent[i].frames, sequential[i].frames) << "job " << i;
      EXPECT_EQ(concurrent[i].cut, sequential[i].cut) << "job " << i;
    }
  }
}

} // namespace
