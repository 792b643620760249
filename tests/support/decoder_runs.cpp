// Helpers for tests that run the programs as processes (see decoder_runs.h).
#include "decoder_runs.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

// Starts the sample generator and the encoder as processes, and turns what the programs print or
// save into values a test can compare. Program and data paths come from macros set by the build.
// Text helpers cut out what varies between runs, while the frame and PSNR helpers gather results
// in order. Header_Only_File builds its bytes by hand, without running the encoder.
std::string Golden_Dir() { return std::string(TEST_DATA_DIR) + "/golden"; }

std::string Dec3d_Banner() {
  return std::string("\nPlease read the file `QUARVEL.doc' for instructions.\nUse `") + DEC3D_PATH +
         " -u' for command-line usage information\n\n";
}

namespace {

bool Ends_With(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Starts_With(const std::string &s, const std::string &head) { return s.compare(0, head.size(), head) == 0; }

} // namespace

std::string Strip_Banner_And_Timing(const std::string &out) {
  std::string kept;
  size_t start = 0;
  // Runs once more when the text ends in a newline: the empty last piece adds nothing, so the
  // final newline is neither lost nor doubled.
  while (start <= out.size()) {
    size_t end = out.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = out.size();
    const std::string line = out.substr(start, end - start);
    const bool drop = Ends_With(line, "seconds.") || Starts_With(line, "Please read the file `") ||
                      (Starts_With(line, "Use `") && Ends_With(line, " -u' for command-line usage information"));
    if (!drop) {
      kept += line;
      // A last line without a newline stays without one, so the kept text still compares exactly.
      if (!last) kept += '\n';
    }
    if (last) break;
    start = end + 1;
  }
  return kept;
}

std::string Saved_Frames(const std::string &dir, const std::string &keyword, int first, int last) {
  std::string all;
  for (int f = first; f <= last; ++f) {
    char number[16];
    // Pads to three digits, so frame 7 of keyword "a" is read from "aR007".
    std::snprintf(number, sizeof number, "R%03d", f);
    const std::string frame = Read_File(dir + "/" + keyword + number);
    // One frame that reads as empty empties the whole result, so a partial sequence cannot pass
    // for a complete one.
    if (frame.empty()) return "";
    all += frame;
  }
  return all;
}

std::vector<double> Psnr_Values(const std::string &out) {
  std::vector<double> values;
  const std::string key = "PSNR = ";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1))
    values.push_back(std::strtod(out.c_str() + at + key.size(), nullptr));
  return values;
}

double Mean(const std::vector<double> &v) {
  double sum = 0;
  for (double x : v) sum += x;
  // No values give 0 rather than a division by zero.
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

Process_Result Make_Sample(const std::string &dir, const std::string &keyword, int width, int height, int bytes,
                           int first) {
  return Run_Process({MAKE_SEQUENCE_PATH, keyword, std::to_string(width), std::to_string(height),
                      std::to_string(bytes), std::to_string(first)},
                     "", dir);
}

Process_Result Encode(const std::string &dir, const std::string &keyword, const std::string &out, int first,
                      int bytes, const std::string &rate, int smoothing) {
  // The last frame is first + 15, so a run always covers 16 frames.
  return Run_Process({ENC3D_PATH, keyword, out, std::to_string(first), std::to_string(first + 15),
                      std::to_string(bytes), rate, std::to_string(smoothing)},
                     "", dir);
}

std::string Header_Only_File(int x, int y, int z, int threshold_bits, int pel_bytes, int smoothing,
                             int mean_shift, int mean) {
  // Each pair is a width in bits and a value. Sizes x and y are split into high and low parts: 300
  // becomes 1 and 44. The widths add up to 59 bits, which fill 8 bytes after the leading 'o'.
  const int fields[10][2] = {{6, x >> 8},          {6, y >> 8},        {8, x & 255},    {8, y & 255},
                             {8, z & 255},         {5, threshold_bits}, {1, pel_bytes - 1},
                             {3, smoothing},       {4, mean_shift},     {10, mean}};
  std::string bytes(1, 'o');
  int bit_count = 0;
  for (const auto &f : fields)
    for (int b = f[0] - 1; b >= 0; --b) {
      // A fresh zero byte is added every 8 bits, so unused top bits of the last byte stay 0. With
      // x = 256 the first field is 000001, whose final 1 lands in bit 5 and makes the byte 0x20.
      if (bit_count % 8 == 0) bytes.push_back(0);
      if ((f[1] >> b) & 1) bytes.back() = static_cast<char>(bytes.back() | (1 << (bit_count % 8)));
      ++bit_count;
    }
  return bytes;
}
