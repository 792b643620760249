// Clip files on disk through the library, and the options every command that reads them shares.
#ifndef CLIP3D_CLIP_IO_H
#define CLIP3D_CLIP_IO_H

#include <chrono>
#include <memory>
#include <string>

#include "arguments.h"
#include "clip_library.h"
#include "notes.h"

namespace clip3d {

// Reads and checks a clip file ("-": standard input); throws Clip_Error naming it. A URL is read by
// byte ranges: its index alone at first (Clip_Decoder::fetch_rate brings the rest).
std::unique_ptr<Clip_Decoder> Load_Clip(const std::string &path,
                                        Clip_Decoder::Incomplete incomplete = Clip_Decoder::Incomplete::refused);
// Load_Clip that also requires a whole clip (not a part made with --groups).
std::unique_ptr<Clip_Decoder> Load_Complete_Clip(
    const std::string &path, Clip_Decoder::Incomplete incomplete = Clip_Decoder::Incomplete::refused);

// --max-samples N: the largest width x height x 16 of a plane stream the decoder accepts. Checked
// against the clip header before any decoding, and handed to the library for every stream.
void Apply_Limits(const Arguments &a, Clip_Decoder *clip, const std::string &name);

// --threads N (default: all cores).
int Threads_From(const Arguments &a);

// "0.500000": a rate as clip3d's messages show it.
std::string Rate_Text(double rate);

// The summary of a command that wrote or checked the clip `clip`, `bytes` long, starting at `start`:
// the frames and groups it holds and the rate its bytes make.
Summary Clip_Summary(const char *done, const Clip_Decoder &clip, uint64_t bytes,
                     std::chrono::steady_clock::time_point start);

} // namespace clip3d

#endif
