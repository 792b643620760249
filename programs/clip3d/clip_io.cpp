// Loading and the shared option checks for clip files.
#include "clip_io.h"

#include <algorithm>
#include <climits>
#include <thread>

#include "clip_error.h"

namespace clip3d {

// A URL goes to the decoder as bytes with the path as its name; other paths, "-" included, are
// read by the decoder itself.
std::unique_ptr<Clip_Decoder> Load_Clip(const std::string &path, Clip_Decoder::Incomplete incomplete) {
  if (Is_Url(path)) return std::make_unique<Clip_Decoder>(Open_Url_File(path), path, incomplete);
  return std::make_unique<Clip_Decoder>(path, incomplete);
}

std::unique_ptr<Clip_Decoder> Load_Complete_Clip(const std::string &path, Clip_Decoder::Incomplete incomplete) {
  std::unique_ptr<Clip_Decoder> clip = Load_Clip(path, incomplete);
  if (clip->is_part())
    throw File_Error(File_Name(path), "holds only groups " + std::to_string(clip->info().first_group) + " to " +
                               std::to_string(clip->info().first_group + clip->info().groups - 1) +
                               " of a clip (put the parts together with 'clip3d join')");
  return clip;
}

// Checks the size the header declares first, so an oversized clip is refused by name before the
// limits reach the decoder.
void Apply_Limits(const Arguments &a, Clip_Decoder *clip, const std::string &name) {
  lg_limits limits;
  lg_limits_init(&limits);
  // 2^40, or the most a long holds where it has 32 bits (WebAssembly).
  const long most = static_cast<long>(std::min<long long>(1LL << 40, LONG_MAX));
  // The fallback 0 lies outside the accepted range, so 0 can only mean that the option is absent,
  // and the check below is skipped.
  limits.max_samples = static_cast<uint64_t>(a.integer("max-samples", 0, 1, most));
  const Video_Format &f = clip->format();
  // Sides below LG_MIN_CODED_SIDE count as that length. The factors are widened before
  // multiplying, so the product is formed in 64 bits.
  const uint64_t declared = static_cast<uint64_t>(std::max(f.width, LG_MIN_CODED_SIDE)) *
                            static_cast<uint64_t>(std::max(f.height, LG_MIN_CODED_SIDE)) * LG_GROUP_FRAMES;
  if (limits.max_samples != 0 && declared > limits.max_samples)
    throw File_Error(name, "declares " + std::to_string(declared) + " samples per group, above --max-samples " +
                               std::to_string(limits.max_samples));
  clip->set_limits(limits);
}

int Threads_From(const Arguments &a) {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which becomes 1. The cap of 256
  // is applied here because integer() does not check its fallback.
  return static_cast<int>(a.integer("threads", cores == 0 ? 1 : static_cast<long>(std::min(cores, 256u)), 1, 256));
}

std::string Rate_Text(double rate) { return std::to_string(static_cast<float>(rate)); }

Summary Clip_Summary(const char *done, const Clip_Decoder &clip, uint64_t bytes,
                     std::chrono::steady_clock::time_point start) {
  Summary s;
  s.done = done;
  s.groups = clip.info().groups;
  for (uint32_t i = 0; i < clip.info().groups; ++i) s.frames += clip.group(i).frames;
  s.bytes = bytes;
  // Only the first plane's samples count as pixels, while the bytes are those of the whole clip.
  // For 640x480 and 10 frames that is 3072000 samples, so 192000 bytes make a rate of 0.5.
  const double samples = static_cast<double>(clip.format().plane_samples(0)) * static_cast<double>(s.frames);
  // A clip without frames gets the rate 0 instead of a division by zero.
  s.rate = samples > 0 ? static_cast<double>(bytes) * 8 / samples : 0;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return s;
}

} // namespace clip3d
