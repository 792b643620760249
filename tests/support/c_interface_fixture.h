// Clips through the library's C interface for the tests: a Test_Clip encoded, frames decoded into the
// Test_Clip layout, decoders that free themselves, and a clip3d run's file beside it.
#ifndef LG_TEST_C_INTERFACE_FIXTURE_H
#define LG_TEST_C_INTERFACE_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "clip_fixture.h"
#include "lossy_gray/lossy_gray.h"

using Test_Frames = std::vector<std::vector<std::vector<uint16_t>>>; // [frame][plane][sample]

struct Decoder_Free {
  void operator()(lg_decoder *d) const { lg_decoder_destroy(d); }
};
using Decoder_Handle = std::unique_ptr<lg_decoder, Decoder_Free>;
struct Context_Free {
  void operator()(lg_context *c) const { lg_context_destroy(c); }
};
using Context_Handle = std::unique_ptr<lg_context, Context_Free>;

struct C_Encoding {
  double rate = 0.5;
  double target_psnr = 0;
  int threads = 1;
  int file_version = 0;
  int32_t allocation = LG_ALLOCATION_SHARED;
};

lg_encoder_settings Settings_For(const Test_Clip &c, const C_Encoding &e);
// The clip file the C encoder writes, the output taken after every frame; fails the test on an error.
std::string C_Encode(const Test_Clip &c, const C_Encoding &e);
Decoder_Handle New_Decoder();
// A decoder fed the whole file (and told it is whole).
Decoder_Handle Decoder_For(const std::string &file);
// Frames first .. first + count - 1 at `rate` in the clip's layout.
lg_status C_Read(lg_decoder *d, const Test_Clip &shape, uint64_t first, uint32_t count, double rate, Test_Frames *out,
                 lg_read_result *result = nullptr);
// Stripes and blocks of 0 and the largest sample, moving from frame to frame: edges the transform
// rings at, so that the group codec's reconstructions overshoot the depth. Chroma gets another pattern.
Test_Clip Edge_Clip(int side, int frames, int depth, const std::string &colour_space);
// One frame of the clip as the library's picture (its samples packed into `storage`).
lg_picture Picture_Of(const Test_Clip &c, size_t frame, std::vector<std::vector<unsigned char>> *storage);

#endif
