// Recoding_Stream: decodes a compressed stream and codes every decision it yields again into a fresh
// stream, with twin models that follow the decoder's. Run under the coding engine with a byte budget
// on the new stream, it stops exactly where an encoder at that budget stopped, so the new stream is
// the file the encoder would have written at the lower rate, made without the original frames.
#ifndef LG_STREAM_RECODER_H
#define LG_STREAM_RECODER_H

#include <memory>
#include <unordered_map>
#include <vector>

#include "arithmetic_coder.h"

namespace lossy_gray::detail {

class Recoding_Stream {
public:
  Recoding_Stream() = default;
  Recoding_Stream(const Recoding_Stream &) = delete;
  Recoding_Stream &operator=(const Recoding_Stream &) = delete;

  // Reads the stream at data (valid until finish) and opens the new one in memory.
  void open_memory(const unsigned char *data, size_t size) {
    in.open_memory(data, size);
    out.open_memory();
  }
  // Each step with the kernel set fixed at compile time, as the coder's: the forms without K run the fast
  // kernels.
  template <Kernels K> int decode_symbol(Adaptive_Model &model) {
    Adaptive_Model &twin = twin_of(model);
    const int s = in.decode_symbol<K>(model);
    out.code_symbol<K>(s, twin);
    return s;
  }
  template <Kernels K> int decode_bits(int bits) {
    const int w = in.decode_bits<K>(bits);
    out.code_bits<K>(bits, w);
    return w;
  }
  template <Kernels K> int decode_bit() { return out.code_bit<K>(in.decode_bit<K>()); }
  int decode_symbol(Adaptive_Model &model) { return decode_symbol<Kernels::fast>(model); }
  int decode_bits(int bits) { return decode_bits<Kernels::fast>(bits); }
  int decode_bit() { return decode_bit<Kernels::fast>(); }
  // The new stream's bytes: the budget is the encoder's, so it is counted on the stream being written.
  long bytes_used() const { return out.bytes_used(); }
  // Terminates the new stream and returns the whole file.
  std::vector<unsigned char> finish() {
    out.close_memory();
    return out.take_bytes();
  }

private:
  // The twin of a model meets the model in its first use, when both are freshly reset: twins are made
  // then, equal to it, and from there on see the same symbols.
  Adaptive_Model &twin_of(const Adaptive_Model &model) {
    std::unique_ptr<Adaptive_Model> &twin = twins[&model];
    if (twin == nullptr) twin = std::make_unique<Adaptive_Model>(model.symbols());
    return *twin;
  }

  Decoder in;
  Encoder out;
  std::unordered_map<const Adaptive_Model *, std::unique_ptr<Adaptive_Model>> twins;
};

} // namespace lossy_gray::detail

#endif
