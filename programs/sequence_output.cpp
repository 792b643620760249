// Writing and comparing a reconstructed sequence as dec3d does, on the library's raster and comparison
// routines.
#include "sequence_output.h"

#include <cstdio>
#include <memory>
#include <new>

#include <vector>

#include "output_files.h"
#include "raster_frame.h"
#include "sequence_compare.h"

using namespace lossy_gray::detail;

namespace {

const char *const M_MSG = "< Image_QUARVEL >";

// The reconstruction as written pixels, every frame at once.
lossy_gray::Group Written_Frames(const Image_BW &img) {
  lossy_gray::Group g;
  img.store(g);
  return g;
}

} // namespace

void Refuse_Written_Inputs(const char *keyword, int first_f, int last_f, const char *input) {
  if (input == nullptr) return;
  char name[File_Name_Size];
  for (int f = first_f; f <= last_f; ++f) {
    Frame_File_Name(name, keyword, "R", f);
    Refuse_Output_Among_Inputs(name, {input});
  }
}

void Write_Sequence(const Image_BW &img, const char *keyword, const char *input) {
  if (img.pyramid_levels() != 0) Error("cannot write < Image_BW >");
  Refuse_Written_Inputs(keyword, img.first_frame(), img.last_frame(), input);
  const lossy_gray::Group g = Written_Frames(img);
  char name[File_Name_Size];
  for (int n = 0; n < img.no_frames(); ++n) {
    Frame_File_Name(name, keyword, "R", n + img.first_frame());
    std::printf("\n  File to be written = %s\n", name);
    // Created here first, so that only a file this run made is recorded; the writer below truncates it
    // again, or fails with its own message where it cannot be made.
    if (FILE *f = std::fopen(name, "wb")) {
      std::fclose(f);
      Note_Created_Output(name);
    }
    Write_Raster_Frame(name, g.width, g.height, g.pel_bytes, g.frame(n));
  }
}

void Compare_Sequence(const Image_BW &img, const char *keyword, float peak_2) {
  if (img.pyramid_levels() != 0) Error("cannot compare < Image_BW >");
  const lossy_gray::Group g = Written_Frames(img);
  const size_t pixels = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
  std::unique_ptr<uint16_t[]> original(new (std::nothrow) uint16_t[pixels]);
  Test_Pointer(original.get(), M_MSG);
  char file_name[File_Name_Size];
  for (int n = 0; n < img.no_frames(); ++n) {
    const int f = n + img.first_frame();
    Image_BW::mk_f_name(keyword, file_name, f);
    std::printf("\n  File to be compared: %s\n", file_name);
    const std::vector<unsigned char> file = Read_Frame_File(file_name);
    const Raster_Frame frame = Parse_Raster_Header(file.data(), file.size(), file_name, img.pixel_bytes());
    Check_Frame_Size(frame, g.width, g.height, "the decoded frames'");
    Parse_Raster_Pixels(frame, img.pixel_bytes(), original.get());
    const lossy_gray::Frame_Quality q = Frame_Quality_Of(Frame_MSE(g.frame(n), original.get(), pixels), peak_2);
    if (!q.identical)
      std::printf("\n  Frmae %d: MSE = %5.2f PSNR = %5.2f dB\n", f, static_cast<double>(q.mse), q.psnr);
    else
      std::printf("\n No diffrence encountered in Frame %d\n", f);
  }
}
