// enc3d: takes the run's parameters from the command line or from the prompts, then codes one group
// of 16 frames into an embedded compressed file and reports its size, its rate and the CPU times.
#include <cstdio>
#include <string>
#include <vector>

#include "lossy_gray/codec.h"
#include "failure_report.h"
#include "console.h"
#include "output_files.h"
#include "program_arguments.h"
#include "compressed_file.h"
#include "raster_sequence.h"

using namespace lossy_gray::detail; // the frame files of imageio/

// Buffers for the two names typed at the prompts. The command-line form points the two names at its
// arguments instead, so names of any length the system accepts pass unchanged.
Char_Line names[2];
char *cod_file = names[1]; // compressed file, used as given
char *seq_keyword = names[0]; // keyword of the original sequence

namespace {

void Print_Usage(const char *program) {
  std::printf("\nUsage 1:\n%s keyword compressed_file first_frame last_frame byte/pel(1 or 2) bpp_rate "
              "[smoothing]\n",
              program);
  std::printf("\nExample: %s football football.cmp 1 16 1 0.1\n", program);
  std::printf("Note: Total number of frames should be 16 frames\n");
  std::printf("\nUsage 2(Interactive Mode):\n%s\n\n", program);
}

struct Frame_Span {
  int first_f;
  int last_f;
};

// What the command line or the prompts decided besides the names.
struct Encode_Request {
  Frame_Span span;
  int pel_bytes = 0;
  float bit_rate = 0.0f;
  int smoothing = 0;
};

// Arguments 1 to 6 or 7: keyword, compressed file, first and last frame, bytes per pixel, rate and the
// optional smoothing factor.
Encode_Request Take_Command_Line(int argc, char **argv) {
  seq_keyword = argv[1];
  cod_file = argv[2];
  Encode_Request r;
  r.span = {Int_Argument(argv[3], "first_frame"), Int_Argument(argv[4], "last_frame")};
  Check_Frame_Span(r.span.first_f, r.span.last_f);
  r.pel_bytes = Int_Argument(argv[5], "byte/pel");
  r.bit_rate = Rate_Argument(argv[6], "bpp_rate");
  if (argc == 8) r.smoothing = Int_Argument(argv[7], "smoothing");
  return r;
}

Encode_Request Take_Interactive() {
  Input_Line("Keyword of original sequence", names[0]);
  Input_Line("Keyword of compressed file name", names[1]);
  Encode_Request r;
  r.span.first_f = Input_Int("First Frame Number");
  r.span.last_f = Input_Int("Last Frame Number");
  Check_Frame_Span(r.span.first_f, r.span.last_f);
  r.pel_bytes = Input_Int("Number of bytes per pixel");
  r.bit_rate = Input_Rate("Rate (bits/pixel)");
  r.smoothing = Input_Int("Smoothing (0 = none, 7 = max)");
  return r;
}

// Reads, transforms and codes the group, then reports. The budget comes from the first frame's header
// alone, before any pixel is read. The compressed file is created before the coding starts, so that a
// file that cannot be made fails before it, and written once the coding has ended.
void Encode_Group(const Encode_Request &r) {
  const Frame_Span &span = r.span;
  std::vector<std::string> frames;
  for (int f = span.first_f; f <= span.last_f; ++f) frames.push_back(Frame_Name(seq_keyword, "", f));
  Refuse_Output_Among_Inputs(cod_file, frames);
  lossy_gray::Staged_Encoder encoder(r.bit_rate, r.pel_bytes, r.smoothing);
  Chronometer total_time;
  const Frame_Size size = Read_Frame_Size(seq_keyword, span.first_f);
  encoder.set_frame_size(size.width, size.height);

  total_time.start();
  const lossy_gray::Group group = Read_Raster_Group(seq_keyword, span.first_f, r.pel_bytes, [&](int width, int height) {
    encoder.check_frame_size(width, height);
  });
  encoder.load(group);
  Chronometer transform_time;
  transform_time.start("\n  Starting image transformation...");
  encoder.transform();
  transform_time.display(" Image transformed in");

  Chronometer max_time;
  max_time.start("\n  Starting computation of maximum magnitudes...");
  encoder.compute_maxima();
  max_time.display(" Maximum magnitudes computed in");

  Compressed_File_Writer file(cod_file);
  Note_Created_Output(cod_file);
  Chronometer code_time;
  code_time.start("\n  Starting video compression...");
  const std::vector<unsigned char> bytes = encoder.code();
  code_time.stop();
  file.write(bytes);
  code_time.display(" Video compressed in");

  const long size_bytes = static_cast<long>(bytes.size());
  std::printf("\n  Compressed file size = %ld bytes (%s bits/pixel).\n", size_bytes,
              lossy_gray::rate_text(size_bytes, size.width, size.height, 6, 3).c_str());
  total_time.display("\n  Total execution time (I/O included) =");
  std::printf(" \n");
}

} // namespace

int main(int argc, char **argv) {
  const char *program = Program_Name(argc, argv, "enc3d");
  const int arguments = argc - 1;
  if (arguments == 1) {
    return Run_Program([&] {
      Print_Usage(program);
      return 0;
    });
  }
  return Run_Program([&] {
    Print_Banner(program);
    const Encode_Request r = (arguments == 6 || arguments == 7) ? Take_Command_Line(argc, argv) : Take_Interactive();
    Encode_Group(r);
    return 0;
  });
}
