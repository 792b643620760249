// Cut, join and extract on whole clip files.
#include "clip_operations.h"

#include <algorithm>

#include "clip_failure.h"
#include "clip_decoder.h"
#include "clip_group_coding.h"
#include "clip_layers.h"
#include "clip_plane_curves.h"
#include "clip_rate.h"
#include "clip_reader.h"
#include "thread_pool.h"

namespace lossy_gray::detail::lg_clip {

namespace {

// A version 3 group cut to `rate`: the first layer bytes a read at it takes, each plane the bytes of its
// stream they hold, the table to the layer they end in, the group's rate at most `rate`.
void Truncate_Group(const Clip_Format &f, int frames, float rate, Clip_Group *group) {
  Layered_Size size;
  size.group_rate = group->rate;
  for (const std::string &p : group->planes) size.layer_bytes += p.size();
  for (uint64_t s : group->layers[0]) size.first_layer += s;
  // A record already cut short can hold fewer bytes than its first table layer lists; without the
  // clamp the size would promise a first layer larger than all the bytes held.
  size.first_layer = std::min(size.first_layer, size.layer_bytes);
  const uint64_t kept = Layer_Bytes_At(f, frames, size, rate);
  group->rate = std::min(group->rate, rate);
  // With every held byte kept, streams and table stay as they are and only the rate has dropped.
  if (kept == size.layer_bytes) return;
  // The full stream lengths have to be noted before the resize below shortens the strings. A group
  // that already lists them was cut earlier, and its strings no longer show the full lengths, so
  // its list stays.
  if (group->stream_sizes.empty())
    for (const std::string &p : group->planes) group->stream_sizes.push_back(p.size());
  // Needs the whole layer table, so it runs before the table is shortened.
  const std::vector<uint64_t> held = Plane_Bytes_Held(group->layers, kept);
  for (size_t p = 0; p < held.size(); ++p) group->planes[p].resize(static_cast<size_t>(held[p]));
  uint64_t start = 0;
  size_t layers = 0;
  // Counts layers until their sum reaches the kept bytes, so the layer the cut falls in stays in
  // the table at its full size. With layers of 100, 150 and 300 bytes and 200 kept, start goes
  // 100, 250 and two layers remain, the second only partly held.
  for (; layers < group->layers.size() && start < kept; ++layers)
    for (uint64_t s : group->layers[layers]) start += s;
  group->layers.resize(layers);
}

// Rates are compared exactly, so parts cut to different rates do not join. The version is left to
// the caller, which reports it separately.
bool Same_Coding(const Clip_File &a, const Clip_File &b) {
  return a.format.same_frames(b.format) && a.format.rate_num == b.format.rate_num &&
         a.format.rate_den == b.format.rate_den && a.smoothing == b.smoothing && a.rate == b.rate;
}

lossy_gray::Decode_Limits Codec_Limits(const Clip_Limits &limits) {
  lossy_gray::Decode_Limits l;
  l.max_samples = limits.max_samples;
  return l;
}

} // namespace

std::string Cut_Clip(const unsigned char *data, size_t size, double rate, const Clip_Limits &limits, int threads) {
  const float r = Reading_Rate(rate);
  Clip_File clip = Parse_Clip(data, size, limits);
  if (rate > static_cast<double>(clip.rate))
    throw Invalid("is coded at " + std::to_string(clip.rate) + " bits per pixel; cut only lowers the rate");
  // Each task rewrites only its own element of clip.groups and reads the header fields, so
  // clip.rate must not change until the loop is done.
  Parallel_For(clip.groups.size(), threads > 0 ? threads : Default_Threads(), [&](size_t i) {
    // Group numbers count from the start of the clip, not of this part: element 2 of a part whose
    // first group is 4 is group 6.
    const uint32_t g = clip.first_group + static_cast<uint32_t>(i);
    if (clip.version == 3)
      Truncate_Group(clip.format, clip.frames_in_group(g), r, &clip.groups[i]);
    else
      clip.groups[i] = Cut_Group(clip.format, clip.groups[i], clip.frames_in_group(g), r, Codec_Limits(limits));
  });
  clip.rate = r;
  return Clip_Bytes(clip);
}

std::string Join_Clips(const std::vector<Clip_Part> &given, const Clip_Limits &limits) {
  if (given.empty()) throw Invalid("no part to join");
  std::vector<std::pair<Clip_File, std::string>> parts;
  for (const Clip_Part &p : given) {
    try {
      parts.emplace_back(Parse_Clip(p.data, p.size, limits), p.name);
    } catch (const Clip_Failure &e) {
      // Keeps the status and puts the part's name before the message.
      throw Clip_Failure(e.status(), p.name + ": " + e.what());
    }
  }
  std::stable_sort(parts.begin(), parts.end(),
                   [](const auto &x, const auto &y) { return x.first.first_group < y.first.first_group; });
  // Takes the header of the earliest part and drops its groups, so that joined.groups.size() is
  // the number the next part must start at.
  Clip_File joined = parts.front().first;
  joined.groups.clear();
  for (size_t i = 0; i < parts.size(); ++i) {
    const Clip_File &part = parts[i].first;
    const std::string &name = parts[i].second;
    if (!Same_Coding(part, joined)) throw Invalid(name + ": is coded differently from " + parts.front().second);
    if (part.version != joined.version)
      throw Invalid(name + ": is a version " + std::to_string(part.version) + " clip file, " + parts.front().second +
                    " version " + std::to_string(joined.version));
    // Catches a gap, an overlap, a part given twice and a missing beginning alike. After a part
    // with groups 0 to 3 the next must start at 4; one starting at 5 is reported as group 6 after
    // an end at group 4, since messages count from 1.
    if (part.first_group != joined.groups.size())
      throw Invalid(name + ": starts at group " + std::to_string(part.first_group + 1) +
                    ", but the parts before it end at group " + std::to_string(joined.groups.size()));
    const bool last = i + 1 == parts.size();
    if (!last && !part.open_end) throw Invalid(name + ": ends the clip, but more parts follow it");
    if (last && part.open_end)
      throw Invalid(name + ": is not the end of the clip: the part with groups from " +
                    std::to_string(part.first_group + part.groups.size() + 1) + " on is missing");
    joined.groups.insert(joined.groups.end(), part.groups.begin(), part.groups.end());
    joined.total_frames = part.total_frames;
  }
  joined.open_end = false;
  return Clip_Bytes(joined);
}

std::string Extract_Stream(const unsigned char *data, size_t size, uint32_t number, int plane, const Clip_Limits &limits) {
  const Clip_File clip = Parse_Clip(data, size, limits);
  // Numbers count from 1 across the clip: with first_group 4 and three groups, 5 to 7 are accepted
  // and 5 is element 0. A file with no groups has last below first, so every number is refused.
  const uint64_t first = uint64_t{clip.first_group} + 1, last = clip.first_group + clip.groups.size();
  if (number < first || number > last)
    throw Invalid("group " + std::to_string(number) + " is not in this file (it holds groups " + std::to_string(first) +
                  " to " + std::to_string(last) + ")");
  if (plane < 0 || plane >= clip.format.planes())
    throw Invalid("plane " + std::to_string(plane) + " is not in this clip (it has " +
                  std::to_string(clip.format.planes()) + ")");
  const Clip_Group &g = clip.groups[number - first];
  const size_t p = static_cast<size_t>(plane);
  const std::string &stream = g.planes[p];
  if (stream.size() == g.stream_size(p)) return stream;
  // A plane a cut left part of: the plain file at the rate its bytes allow.
  const float rate = Prefix_Plane_Rate(clip.format, plane, Bytes(stream), stream.size(), g.plane_rates[p]);
  if (rate < 0) throw Corrupt("group " + std::to_string(number) + ", plane " + Plane_Name(clip.format, plane) + ": too few bytes to decode");
  return As_String(lossy_gray::cut(Bytes(stream), stream.size(), rate, Codec_Limits(limits)));
}

} // namespace lossy_gray::detail::lg_clip
