// dec3d: the decoder program. Takes its parameters from the command line (compare, save and peak forms)
// or from prompts, decodes a compressed file up to a rate, transforms the coefficients back to pixels,
// and then compares the frames with the original sequence or writes them as raster files.
#include <cstdio>
#include <memory>

#include "coding_pipeline.h"
#include "compressed_layout.h"
#include "extended_float.h"
#include "failure_report.h"
#include "console.h"
#include "program_arguments.h"
#include "sequence_output.h"

using namespace lossy_gray::detail;

using namespace dec_side;

// Buffers for the names typed at the prompts. Names given as arguments are used where they stand, so
// they may be as long as the system allows.
Char_Line names[3];
char *cod_file = names[1];    // compressed file
char *new_keyword = names[2]; // keyword under which the reconstruction is written
char *seq_keyword = names[0];  // keyword of the original sequence (comparison)

namespace {

constexpr float Peak_2_One_Byte = 65025.0f; // 255 squared

// What the command line or the prompts decided.
struct Decode_Request {
  int first_f = 0;
  int last_f = 0;
  float peak_2 = 0.0f; // squared PSNR peak; 0 until settled after the header
  int comp = 0;        // nonzero when the run ends with a comparison
  int interactive = 0; // nonzero in the prompt form
};

void Print_Usage(const char *program) {
  std::printf("\n* Usage to compare the recovered sequence with the original:\n\n"
              "%s coded_file  original_sequence_keyword first_f last_f bpp_rate\n",
              program);
  std::printf("\n* Usage to save the recovered sequence:\n\n"
              "%s -s  coded_file new_sequence_keyword first_f last_f bpp_rate",
              program);
  std::printf(" \n\n");
}

// Fills the request and the name pointers from the command line (argc 5 or 6 after the program name)
// or from the prompts (any other count but 1). Ends the program on a bad option or frame span.
Decode_Request Take_Parameters(Coding_Session &s, int argc, char **argv) {
  Decode_Request req;
  const int args = argc - 1;
  if (args == 5) {
    cod_file = argv[1];
    seq_keyword = argv[2];
    req.first_f = Int_Argument(argv[3], "first_f");
    req.last_f = Int_Argument(argv[4], "last_f");
    Check_Frame_Span(req.first_f, req.last_f);
    s.bit_rate = Rate_Argument(argv[5], "bpp_rate");
    req.comp = 1;
    req.peak_2 = Peak_2_One_Byte; // whatever the pixel depth: the peak form exists for other peaks
  } else if (args == 6) {
    // Only the first two characters of the option are examined.
    const char *option = argv[1];
    const bool save = option[0] == '-' && option[1] == 's';
    const bool peak = option[0] == '-' && option[1] == 'p';
    if (!save && !peak) Error("invalid command-line option");
    cod_file = argv[2];
    if (save)
      new_keyword = argv[3];
    else
      seq_keyword = argv[3];
    req.first_f = Int_Argument(argv[4], "first_f");
    req.last_f = Int_Argument(argv[5], "last_f");
    Check_Frame_Span(req.first_f, req.last_f);
    s.bit_rate = Rate_Argument(argv[6], "bpp_rate");
    req.comp = peak ? 1 : 0;
  } else {
    req.interactive = 1;
    req.comp = 1;
    Input_Line("Name of the codefile", names[1]);
    req.first_f = Input_Int("First frame number");
    req.last_f = Input_Int("Last frame number");
    Check_Frame_Span(req.first_f, req.last_f);
    s.bit_rate = Input_Rate("Bit rate (bits/pixel)");
  }
  return req;
}

// Decodes the ten header fields into the session and prints them. A header that enc3d cannot have
// written (a damaged or cut file) is refused here, before anything is sized from it; a side below 64 is
// left to the container, which refuses it.
void Read_Header(Coding_Session &s) {
  Read_Header_Fields(s);
  std::printf("\n  Video Dimension = %d x %d x %d , %d byte(s)/pixel\n", s.dimension.x, s.dimension.y,
              s.dimension.z, s.pel_bytes);
  if (s.smoothing != 0) std::printf("  Coded with smoothing factor %d\n", s.smoothing);
  Check_Header(s, 0);
}

// The rate actually consumed, from the decoder's own byte count.
void Print_Rate(const Coding_Session &s) {
  const Extended rate = static_cast<Extended>(s.rate_mult) * static_cast<Extended>(s.data_file.bytes_used());
  std::printf("\n  Rate =%s bits/pixel\n ", Fixed_Text(rate, 6, 3).c_str());
}

void Compare_To_Original(const Coding_Session &s, float peak_2) {
  Print_Rate(s);
  Compare_Sequence(s.image, seq_keyword, peak_2);
}

// The questions of the prompt form: compare, then save, each optional.
void Interactive_Output(const Coding_Session &s, float peak_2) {
  if (Input_Answer("Recovered sequence will be compared to original")) {
    Input_Line("Keyword of Original Sequence", names[0]);
    Compare_To_Original(s, peak_2);
  }
  if (Input_Answer("Save reconstructed sequence to disk")) {
    Input_Line("Name of the new sequence keyword", names[2]);
    Write_Sequence(s.image, new_keyword, cod_file);
  }
}

int Decode(int argc, char **argv) {
  auto session = std::make_unique<Coding_Session>();
  Coding_Session &s = *session;
  Decode_Request req = Take_Parameters(s, argc, argv);
  if (req.comp == 0 && req.interactive == 0) Refuse_Written_Inputs(new_keyword, req.first_f, req.last_f, cod_file);

  s.data_file.open_file(cod_file);
  Read_Header(s);
  s.byte_budget = Byte_Budget(s.bit_rate, s.rate_mult);

  if (req.comp != 0 && req.peak_2 == 0.0f) {
    if (s.pel_bytes == 1) {
      req.peak_2 = Peak_2_One_Byte;
    } else {
      const float peak = Input_Float("Peak value for PSNR computations");
      req.peak_2 = peak * peak;
    }
  }

  // The reported total covers sizing, decoding and the inverse transform, not the output stage.
  Chronometer code_time;
  Chronometer total_time;
  total_time.start();
  Size_Volume(s, req.first_f, req.last_f);
  code_time.start("\n  Starting Video recovery...");
  s.Process_Image();
  code_time.stop();
  code_time.display(" Video recovered in");
  s.data_file.close_file();
  Chronometer inverse_time;
  inverse_time.start("\n  Starting inverse transformation...");
  s.image.recover();
  inverse_time.display(" Image transformed in");
  total_time.stop();

  if (req.interactive != 0)
    Interactive_Output(s, req.peak_2);
  else if (req.comp != 0)
    Compare_To_Original(s, req.peak_2);
  else
    Write_Sequence(s.image, new_keyword, cod_file);

  total_time.display("\n  Total execution time (I/O included) =");
  std::printf(" \n");
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const char *program = Program_Name(argc, argv, "dec3d");
  if (argc == 2) {
    return Run_Program([&] {
      Print_Usage(program);
      return 0;
    });
  }
  return Run_Program([&] {
    Print_Banner(program);
    return Decode(argc, argv);
  });
}
