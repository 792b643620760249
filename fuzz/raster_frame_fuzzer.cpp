// Frame reader harness: the first byte chooses 1 or 2 bytes per pixel, the rest is a raster frame file.
// It is parsed as the programs parse every frame: header checks, then the size check of the volume, then
// the pixels. Any input must be read or fail with lossy_gray::Error. Frames above a million pixels are
// left out, as the memory they take says nothing about the parsing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "volume.h"
#include "raster_frame.h"

using namespace lossy_gray::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fuzz_Input in(data, size);
  const int bytes = 1 + static_cast<int>(in.below(2));
  try {
    const Raster_Frame frame = Parse_Raster_Header(in.rest(), in.rest_size(), "frame", bytes);
    Image_BW::check_size({frame.width, frame.height, 16}, bytes);
    const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    if (pixels > (1u << 20)) return 0;
    std::vector<uint16_t> out(pixels);
    Parse_Raster_Pixels(frame, bytes, out.data());
    if (bytes == 1)
      for (uint16_t v : out)
        if (v > 255) __builtin_trap();
  } catch (const lossy_gray::Error &) {
  }
  return 0;
}
