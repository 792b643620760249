// Loading, saving and the shared option checks for clip files.
#include "clip_io.h"

#include <algorithm>
#include <climits>

#include "byte_source.h"
#include "clip_error.h"
#include "group_layout.h"
#include "output_file.h"
#include "thread_pool.h"

namespace clip3d {

// Loads, saves and checks clip files for the commands, and turns the options they share into
// values. A load passes the whole file's bytes to the parser, and the complete form then refuses a
// clip that lacks some of its groups. The sample limit needs a loaded clip, because the frame size
// it declares is held against the option.
Clip_File Load_Clip(const std::string &path) { return Parse_Clip(Read_Whole_File(path), path); }

Clip_File Load_Complete_Clip(const std::string &path) {
  Clip_File clip = Load_Clip(path);
  if (!clip.complete())
    throw File_Error(path, "holds only groups " + std::to_string(clip.first_group + 1) + " to " +
                               std::to_string(clip.first_group + clip.groups.size()) +
                               " of a clip (put the parts together with 'clip3d join')");
  return clip;
}

void Save_Clip(const std::string &path, const Clip_File &clip, bool force) { Write_Output(path, Clip_Bytes(clip), force); }

lossy_gray::Decode_Limits Limits_From(const Arguments &a, const Clip_File &clip, const std::string &name) {
  lossy_gray::Decode_Limits limits;
  // 2^40, or the most a long holds where it has 32 bits (WebAssembly).
  const long most = static_cast<long>(std::min<long long>(1LL << 40, LONG_MAX));
  // The default 0 lies below the smallest value a user may give, so 0 means that no limit was set.
  limits.max_samples = static_cast<uint64_t>(a.integer("max-samples", 0, 1, most));
  // Both sides are widened first, so the product is formed in 64 bits. Coded sides of 1024 and 512
  // declare 1024 x 512 x 16 = 8388608 samples.
  const uint64_t declared = static_cast<uint64_t>(Coded_Side(clip.format.width)) *
                            static_cast<uint64_t>(Coded_Side(clip.format.height)) * lossy_gray::group_frames;
  if (limits.max_samples != 0 && declared > limits.max_samples)
    throw File_Error(name, "declares " + std::to_string(declared) + " samples per group, above --max-samples " +
                               std::to_string(limits.max_samples));
  return limits;
}

int Threads_From(const Arguments &a) { return static_cast<int>(a.integer("threads", Default_Threads(), 1, 256)); }

} // namespace clip3d
