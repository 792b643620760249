// Splitting a fuzzer's input into the few parameters a harness needs and the bytes that follow, so every
// harness reads its parameters the same way and a seed file stays easy to build by hand.
#ifndef LG_FUZZ_INPUT_H
#define LG_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>

class Fuzz_Input {
public:
  Fuzz_Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  // The next byte, or 0 once the input is used up.
  unsigned byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  // A value in [0, n) from the next byte.
  unsigned below(unsigned n) { return byte() % n; }
  const uint8_t *rest() const { return data_; }
  size_t rest_size() const { return size_; }

private:
  const uint8_t *data_;
  size_t size_;
};

#endif
