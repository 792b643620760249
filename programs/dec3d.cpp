// dec3d: the decoder program. Takes its parameters from the command line (compare, save and peak forms)
// or from prompts, decodes a compressed file up to a rate, transforms the coefficients back to pixels,
// and then compares the frames with the original sequence or writes them as raster files.
#include <cstdio>
#include <vector>

#include "lossy_gray/codec.h"
#include "compressed_file.h"
#include "failure_report.h"
#include "console.h"
#include "program_arguments.h"
#include "sequence_output.h"

// Buffers for the names typed at the prompts. Names given as arguments are used where they stand, so
// they may be as long as the system allows.
Char_Line names[3];
char *cod_file = names[1];    // compressed file
char *new_keyword = names[2]; // keyword under which the reconstruction is written
char *seq_keyword = names[0];  // keyword of the original sequence (comparison)

namespace {

constexpr float Peak_One_Byte = 255.0f;

// What the command line or the prompts decided.
struct Decode_Request {
  int first_f = 0;
  int last_f = 0;
  float bit_rate = 0.0f;
  float peak = 0.0f;   // PSNR peak; 0 until settled after the header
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
Decode_Request Take_Parameters(int argc, char **argv) {
  Decode_Request req;
  const int args = argc - 1;
  if (args == 5) {
    cod_file = argv[1];
    seq_keyword = argv[2];
    req.first_f = Int_Argument(argv[3], "first_f");
    req.last_f = Int_Argument(argv[4], "last_f");
    Check_Frame_Span(req.first_f, req.last_f);
    req.bit_rate = Rate_Argument(argv[5], "bpp_rate");
    req.comp = 1;
    req.peak = Peak_One_Byte; // whatever the pixel depth: the peak form exists for other peaks
  } else if (args == 6) {
    // Only the first two characters of the option are examined.
    const char *option = argv[1];
    const bool save = option[0] == '-' && option[1] == 's';
    const bool peak = option[0] == '-' && option[1] == 'p';
    if (!save && !peak) Fail("invalid command-line option");
    cod_file = argv[2];
    if (save)
      new_keyword = argv[3];
    else
      seq_keyword = argv[3];
    req.first_f = Int_Argument(argv[4], "first_f");
    req.last_f = Int_Argument(argv[5], "last_f");
    Check_Frame_Span(req.first_f, req.last_f);
    req.bit_rate = Rate_Argument(argv[6], "bpp_rate");
    req.comp = peak ? 1 : 0;
  } else {
    req.interactive = 1;
    req.comp = 1;
    Input_Line("Name of the codefile", names[1]);
    req.first_f = Input_Int("First frame number");
    req.last_f = Input_Int("Last frame number");
    Check_Frame_Span(req.first_f, req.last_f);
    req.bit_rate = Input_Rate("Bit rate (bits/pixel)");
  }
  return req;
}

// Prints the header fields just read, then checks them: a header that enc3d cannot have written (a
// damaged or cut file) is refused here, before anything is sized from it; a side below 64 is left to the
// container, which refuses it.
void Read_Header(lossy_gray::Staged_Decoder &decoder) {
  const lossy_gray::Header h = decoder.header();
  std::printf("\n  Video Dimension = %d x %d x %d , %d byte(s)/pixel\n", h.width, h.height, h.frames, h.pel_bytes);
  if (h.smoothing != 0) std::printf("  Coded with smoothing factor %d\n", h.smoothing);
  decoder.check_header();
}

// The reconstruction and what is known of it when the output stage begins.
struct Recovered {
  lossy_gray::Group frames;
  int first_f;
  long bytes_used; // the decoder's own byte count, which gives the rate consumed
};

void Compare_To_Original(const Recovered &r, float peak) {
  std::printf("\n  Rate =%s bits/pixel\n ",
              lossy_gray::rate_text(r.bytes_used, r.frames.width, r.frames.height, 6, 3).c_str());
  Compare_Sequence(r.frames, r.first_f, seq_keyword, peak);
}

// The questions of the prompt form: compare, then save, each optional.
void Interactive_Output(const Recovered &r, float peak) {
  if (Input_Answer("Recovered sequence will be compared to original")) {
    Input_Line("Keyword of Original Sequence", names[0]);
    Compare_To_Original(r, peak);
  }
  if (Input_Answer("Save reconstructed sequence to disk")) {
    Input_Line("Name of the new sequence keyword", names[2]);
    Write_Sequence(r.frames, r.first_f, new_keyword, cod_file);
  }
}

int Decode(int argc, char **argv) {
  Decode_Request req = Take_Parameters(argc, argv);
  if (req.comp == 0 && req.interactive == 0) Refuse_Written_Inputs(new_keyword, req.first_f, req.last_f, cod_file);

  const std::vector<unsigned char> stream = Read_Compressed_File(cod_file);
  lossy_gray::Staged_Decoder decoder(stream.data(), stream.size());
  Read_Header(decoder);

  if (req.comp != 0 && req.peak == 0.0f)
    req.peak = decoder.header().pel_bytes == 1 ? Peak_One_Byte : Input_Float("Peak value for PSNR computations");

  // The reported total covers sizing, decoding and the inverse transform, not the output stage.
  Chronometer code_time;
  Chronometer total_time;
  total_time.start();
  decoder.size_volume(req.bit_rate);
  code_time.start("\n  Starting Video recovery...");
  decoder.decode_coefficients();
  code_time.stop();
  code_time.display(" Video recovered in");
  Chronometer inverse_time;
  inverse_time.start("\n  Starting inverse transformation...");
  decoder.inverse_transform();
  inverse_time.display(" Image transformed in");
  total_time.stop();

  const Recovered r{decoder.frames(), req.first_f, decoder.bytes_used()};
  if (req.interactive != 0)
    Interactive_Output(r, req.peak);
  else if (req.comp != 0)
    Compare_To_Original(r, req.peak);
  else
    Write_Sequence(r.frames, r.first_f, new_keyword, cod_file);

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
