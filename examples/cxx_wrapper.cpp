// A clip coded, cut and decoded through the header-only C++ wrapper of the C interface: handles as
// objects, failures as exceptions carrying the status and the handle's message.
#include <lossy_gray/lossy_gray.hpp>

#include <cstdio>
#include <vector>

int main() {
  lg_encoder_settings s = lg::encoder_settings();
  s.width = 40;
  s.height = 30;
  s.chroma = LG_CHROMA_420;
  s.rate = 1;
  try {
    lg::Encoder encoder(s);
    std::vector<uint8_t> file;
    lg::Picture frame(s.width, s.height, s.depth, s.chroma);
    for (uint32_t t = 0; t < 20; ++t) {
      for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) frame.set(0, x, y, (x * 7 + y * 3 + t * 5) % 256);
      encoder.push(frame);
      encoder.append_output(&file);
    }
    encoder.finish();
    encoder.append_output(&file);
    const lg::Buffer cut = lg::Context().cut(file, 0.5); // the clip brought down to 0.5 bits per luma pixel
    lg::Decoder decoder(cut.bytes());
    lg_read_result result;
    decoder.read_frame(19, LG_RATE_ALL, &result);
    std::printf("wrapper: %zu bytes, cut to %zu, frame 20 at %.3f\n", file.size(), cut.size(), result.rate_reached);
    decoder.feed(cut.bytes()); // bytes after the end: a failure with its status and message
  } catch (const lg::Failure &e) {
    std::printf("wrapper: %s (%s)\n", e.what(), lg_status_text(e.status()));
  }
  return 0;
}
