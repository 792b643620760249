// Helpers for tests that run dec3d (and enc3d, make_sequence) as processes: paths, the filtering of
// timing and banner lines, the frames a save run writes, and the PSNR values a compare run prints.
#ifndef LG_TEST_DECODER_RUNS_H
#define LG_TEST_DECODER_RUNS_H

#include <string>
#include <vector>

#include "process_runner.h"

std::string Golden_Dir();

// The banner dec3d prints (program named by its full path, as the tests start it).
std::string Dec3d_Banner();

// Standard output without the two banner text lines and without every line ending in "seconds.",
// the lines that change from run to run (the golden compare outputs are stored this way).
std::string Strip_Banner_And_Timing(const std::string &out);

// Frames KEYWORD R first .. KEYWORD R last of dir, concatenated in frame order; empty when one is missing.
std::string Saved_Frames(const std::string &dir, const std::string &keyword, int first, int last);

// Every "PSNR = x dB" value of a compare run, in order.
std::vector<double> Psnr_Values(const std::string &out);
double Mean(const std::vector<double> &v);

// Writes the synthetic 16-frame sample sequence KEYWORD001.. into dir (frames first .. first + 15).
Process_Result Make_Sample(const std::string &dir, const std::string &keyword, int width, int height,
                           int bytes, int first = 1);
// enc3d KEYWORD OUT first first+15 bytes rate smoothing, run in dir.
Process_Result Encode(const std::string &dir, const std::string &keyword, const std::string &out, int first,
                      int bytes, const std::string &rate, int smoothing);

// A compressed file that holds only the ten header fields, laid out as plain bits (each field most
// significant bit first, each byte filled from bit 0), behind the direct-mode framing byte.
std::string Header_Only_File(int x, int y, int z, int threshold_bits, int pel_bytes, int smoothing,
                             int mean_shift, int mean);

#endif
