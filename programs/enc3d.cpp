// enc3d: takes the run's parameters from the command line or from the prompts, then codes one group
// of 16 frames into an embedded compressed file and reports its size, its rate and the CPU times.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "coding_pipeline.h"
#include "extended_float.h"
#include "failure_report.h"
#include "console.h"
#include "output_files.h"
#include "program_arguments.h"

using namespace lossy_gray::detail;

using namespace enc_side;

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

// Arguments 1 to 6 or 7: keyword, compressed file, first and last frame, bytes per pixel, rate and the
// optional smoothing factor.
Frame_Span Take_Command_Line(Coding_Session &s, int argc, char **argv) {
  seq_keyword = argv[1];
  cod_file = argv[2];
  const Frame_Span span{Int_Argument(argv[3], "first_frame"), Int_Argument(argv[4], "last_frame")};
  Check_Frame_Span(span.first_f, span.last_f);
  s.pel_bytes = Int_Argument(argv[5], "byte/pel");
  s.bit_rate = Rate_Argument(argv[6], "bpp_rate");
  if (argc == 8) s.smoothing = Int_Argument(argv[7], "smoothing");
  return span;
}

Frame_Span Take_Interactive(Coding_Session &s) {
  Input_Line("Keyword of original sequence", names[0]);
  Input_Line("Keyword of compressed file name", names[1]);
  Frame_Span span;
  span.first_f = Input_Int("First Frame Number");
  span.last_f = Input_Int("Last Frame Number");
  Check_Frame_Span(span.first_f, span.last_f);
  s.pel_bytes = Input_Int("Number of bytes per pixel");
  s.bit_rate = Input_Rate("Rate (bits/pixel)");
  s.smoothing = Input_Int("Smoothing (0 = none, 7 = max)");
  return span;
}

// Reads, transforms and codes the group, then reports. The budget comes from the first frame's header
// alone, before any pixel is read; the header is written after the pyramid, which gives threshold_bits.
void Encode_Group(Coding_Session &s, const Frame_Span &span) {
  std::vector<std::string> frames;
  for (int f = span.first_f; f <= span.last_f; ++f) {
    char name[File_Name_Size];
    Image_BW::mk_f_name(seq_keyword, name, f);
    frames.push_back(name);
  }
  Refuse_Output_Among_Inputs(cod_file, frames);
  Chronometer total_time;
  Set_Rate(s, s.image.Read_dim(seq_keyword, span.first_f, span.last_f));

  total_time.start();
  s.image.read_sequence(seq_keyword, s.pel_bytes);
  Chronometer transform_time;
  transform_time.start("\n  Starting image transformation...");
  Transform_Volume(s);
  transform_time.display(" Image transformed in");

  Chronometer max_time;
  max_time.start("\n  Starting computation of maximum magnitudes...");
  Compute_Maxima(s);
  max_time.display(" Maximum magnitudes computed in");

  s.data_file.open_file(cod_file);
  Note_Created_Output(cod_file);
  Chronometer code_time;
  code_time.start("\n  Starting video compression...");
  Code_Volume(s);
  code_time.stop();
  code_time.display(" Video compressed in");

  s.data_file.close_file();
  const long size = s.data_file.bytes_used();
  const Extended rate = static_cast<Extended>(s.rate_mult) * static_cast<Extended>(size);
  std::printf("\n  Compressed file size = %ld bytes (%s bits/pixel).\n", size, Fixed_Text(rate, 6, 3).c_str());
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
    auto s = std::make_unique<Coding_Session>();
    const Frame_Span span =
        (arguments == 6 || arguments == 7) ? Take_Command_Line(*s, argc, argv) : Take_Interactive(*s);
    Encode_Group(*s, span);
    return 0;
  });
}
