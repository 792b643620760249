// Clip files on disk, and the options every command that reads them shares.
#ifndef CLIP3D_CLIP_IO_H
#define CLIP3D_CLIP_IO_H

#include <string>

#include "arguments.h"
#include "clip_container.h"
#include "lossy_gray/codec.h"

namespace clip3d {

// Reads and checks a clip file; throws Clip_Error naming it.
Clip_File Load_Clip(const std::string &path);
// Load_Clip that also requires a whole clip (not a part made with --groups).
Clip_File Load_Complete_Clip(const std::string &path);
void Save_Clip(const std::string &path, const Clip_File &clip, bool force);

// --max-samples N: the largest width x height x 16 of a plane stream the decoder accepts. Checked
// against the clip header before any decoding, and handed to the library for every stream.
lossy_gray::Decode_Limits Limits_From(const Arguments &a, const Clip_File &clip, const std::string &name);

// --threads N (default: all cores).
int Threads_From(const Arguments &a);

} // namespace clip3d

#endif
