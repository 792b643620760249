// Writing and comparing a reconstructed group as dec3d does, on the raster routines of imageio/ and the
// library's comparison.
#include "sequence_output.h"

#include <cstdio>
#include <string>

#include "output_files.h"
#include "raster_sequence.h"

using namespace lossy_gray::detail;

namespace {

// Frames the group holds: 16 from a decode, fewer from a shorter volume.
int Frame_Count(const lossy_gray::Group &g) {
  const size_t pixels = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
  return pixels == 0 ? 0 : static_cast<int>(g.samples.size() / pixels);
}

} // namespace

void Refuse_Written_Inputs(const char *keyword, int first_f, int last_f, const char *input) {
  if (input == nullptr) return;
  for (int f = first_f; f <= last_f; ++f) Refuse_Output_Among_Inputs(Frame_Name(keyword, "R", f), {input});
}

void Write_Sequence(const lossy_gray::Group &frames, int first_f, const char *keyword, const char *input) {
  const int count = Frame_Count(frames);
  Refuse_Written_Inputs(keyword, first_f, first_f + count - 1, input);
  for (int n = 0; n < count; ++n) {
    const std::string name = Frame_Name(keyword, "R", n + first_f);
    std::printf("\n  File to be written = %s\n", name.c_str());
    // Created here first, so that only a file this run made is recorded; the writer below truncates it
    // again, or fails with its own message where it cannot be made.
    if (FILE *f = std::fopen(name.c_str(), "wb")) {
      std::fclose(f);
      Note_Created_Output(name);
    }
    Write_Raster_Frame(name.c_str(), frames.width, frames.height, frames.pel_bytes, frames.frame(n));
  }
}

void Compare_Sequence(const lossy_gray::Group &frames, int first_f, const char *keyword, float peak) {
  lossy_gray::Group original(frames.width, frames.height, frames.pel_bytes);
  for (int n = 0; n < lossy_gray::group_frames; ++n) {
    const int f = n + first_f;
    const std::string name = Frame_Name(keyword, "", f);
    std::printf("\n  File to be compared: %s\n", name.c_str());
    Read_Raster_Frame(name, frames.pel_bytes, frames.width, frames.height, "the decoded frames'", original.frame(n));
    const lossy_gray::Frame_Quality q = lossy_gray::compare_frame(frames, original, n, peak);
    if (!q.identical)
      std::printf("\n  Frmae %d: MSE = %5.2f PSNR = %5.2f dB\n", f, static_cast<double>(q.mse), q.psnr);
    else
      std::printf("\n No diffrence encountered in Frame %d\n", f);
  }
}
