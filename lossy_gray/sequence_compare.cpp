// Image_BW::compare: per-frame mean squared error and PSNR of the reconstruction against the original
// frame files.
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "image_bw3D.h"

namespace {

const char *const R_MSG = "< Image_BW > cannot read from file";
const char *const L_MSG = "< Image_BW > larger than specified dimension";
const char *const M_MSG = "< Image_QUARVEL >";

} // namespace

void Image_BW::compare(const char *keyword, float peak_2) {
  if (lv_spatial != 0) Error("cannot compare < Image_BW >");
  const size_t pixels = static_cast<size_t>(dim.x) * static_cast<size_t>(dim.y);
  const size_t frame_bytes = pixels * static_cast<size_t>(bytes);
  std::unique_ptr<unsigned char[]> original(new (std::nothrow) unsigned char[frame_bytes]);
  Test_Pointer(original.get(), M_MSG);
  // The written pixels of one frame in file order (row by row).
  std::unique_ptr<int32_t[]> written(new (std::nothrow) int32_t[pixels]);
  Test_Pointer(written.get(), M_MSG);
  char file_name[File_Name_Size];

  for (int n = 0; n < NofFrames; ++n) {
    const int f = n + first;
    mk_f_name(keyword, file_name, f);
    std::printf("\n  File to be compared: %s\n", file_name);
    FILE *in = std::fopen(file_name, "rb");
    if (in == nullptr) Error(R_MSG);
    rasterfile header;
    read_header(in, &header);
    load_colormap(in, &header);
    // The whole frame in one read; a short read is a missing pixel, any byte left over is an extra one.
    if (std::fread(original.get(), 1, frame_bytes, in) != frame_bytes) Error(R_MSG);
    if (std::fgetc(in) != EOF) Error(L_MSG);
    std::fclose(in);

    // Gathered column by column, the order of the volume in memory.
    for (int x = 0; x < dim.x; ++x)
      for (int y = 0; y < dim.y; ++y)
        written[static_cast<size_t>(y) * static_cast<size_t>(dim.x) + static_cast<size_t>(x)] =
            static_cast<int32_t>(Written_Pixel((*this)(x, y, n), bytes));

    // Summed row by row from the top: the float sum depends on this order.
    float sum = 0.0f;
    const unsigned char *o = original.get();
    for (size_t i = 0; i < pixels; ++i) {
      long long value = *o++;
      if (bytes == 2) value = (value << 8) | *o++;
      const long long diff = value - written[i];
      // Exact square; the long double sum is exact too, so the float rounding is the only one.
      sum = static_cast<float>(static_cast<long double>(sum) + static_cast<long double>(diff * diff));
    }

    const float mse = static_cast<float>(static_cast<double>(sum) / static_cast<double>(pixels));
    if (mse > 0.0f) {
      const double psnr = 4.34294481904 * std::log(static_cast<double>(peak_2) / static_cast<double>(mse));
      std::printf("\n  Frmae %d: MSE = %5.2f PSNR = %5.2f dB\n", f, static_cast<double>(mse), psnr);
    } else {
      std::printf("\n No diffrence encountered in Frame %d\n", f);
    }
  }
}
