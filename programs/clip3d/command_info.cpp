// clip3d info: what a clip file holds, group by group and plane by plane (a version 3 file: the layers
// of each record, and with --rate R the bytes a read at R takes), with the dec3d command that decodes
// an extracted stream as clip3d does; a clip cut short or damaged is shown as far as it goes.
#include <cstdio>
#include <string>

#include "clip_error.h"
#include "clip_io.h"
#include "commands.h"
#include "notes.h"
#include "group_state.h"

namespace clip3d {

namespace {

constexpr size_t longest_value_shown = 100;

// The plane's rate as dec3d takes it: enough digits to give back the same float.
std::string Dec3d_Rate(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(rate)));
  return text;
}

void Print_Dec3d_Commands(const Clip_Decoder &clip, const std::string &in) {
  const Video_Format &f = clip.format();
  std::printf("\nEach plane's stream of a group as dec3d decodes it (the same frames as clip3d decode, at\n"
              "the coded rate; a last group of fewer than 16 frames is padded):\n");
  for (uint32_t i = 0; i < clip.info().groups; ++i) {
    const lg_group_info g = clip.group(i);
    if (Nothing_To_Decode(g) || (g.state == LG_GROUP_PARTIAL && !clip.remote())) continue;
    for (int p = 0; p < f.planes(); ++p) {
      const std::string stream = "g" + std::to_string(g.number) + "_" + Plane_Name(f, p);
      std::printf("  clip3d extract %s %u %s.cmp --plane %s && dec3d -s %s.cmp %s 1 16 %s\n", in.c_str(), g.number,
                  stream.c_str(), Plane_Name(f, p), stream.c_str(), stream.c_str(), Dec3d_Rate(g.plane_rate[p]).c_str());
    }
  }
}

} // namespace

int Run_Info(const Words &words) {
  const Arguments a(words, {{"rate", true}});
  a.expect_positional(1, "clip3d info IN [--rate R]");
  const std::string &in = a.positional()[0];
  const std::unique_ptr<Clip_Decoder> clip = Load_Clip(in, Clip_Decoder::Incomplete::allowed);
  clip->fetch_heads();
  const lg_clip_info &info = clip->info();
  const Video_Format &f = clip->format();
  const double luma = static_cast<double>(f.plane_samples(0));
  const uint32_t clip_groups = static_cast<uint32_t>((info.frames + 15) / 16);
  std::printf("file:       %s (clip file version %u)\n", File_Name(in).c_str(), info.file_version);
  std::printf("format:     %s\n", Describe(f).c_str());
  std::printf("frames:     %llu in %s", static_cast<unsigned long long>(info.frames),
              Count_Of(clip_groups, "group").c_str());
  if (clip->is_part())
    std::printf(" (this part: groups %u to %u%s)", info.first_group, info.first_group + info.groups - 1,
                info.open_end ? ", more follow" : "");
  std::printf("\nrate asked: %g bits per luma pixel, smoothing %d\n", info.rate, info.smoothing);
  if (!clip->problem().empty()) std::printf("incomplete: %s\n", clip->problem().c_str());
  const bool layered = info.file_version >= 3;
  // --rate R: what a reader at R fetches of each record: a prefix of it in version 3, all of it in the
  // older versions (their planes follow each other).
  const bool read_at = a.has("rate");
  const float read_rate = a.rate("rate", 0);
  char read_column[32];
  std::snprintf(read_column, sizeof read_column, "at %g", static_cast<double>(read_rate));
  std::printf("\n%6s %7s %10s %12s", "group", "frames", "rate", "bytes");
  for (int p = 0; p < f.planes(); ++p) std::printf(" %9s", (std::string(Plane_Name(f, p)) + " bytes").c_str());
  for (int p = 0; p < f.planes(); ++p) std::printf(" %9s", (std::string(Plane_Name(f, p)) + " rate").c_str());
  std::printf(" %10s", "bits/pel");
  if (layered) std::printf(" %6s %6s", "layers", "head");
  if (read_at) std::printf(" %12s", read_column);
  std::printf("\n");
  long frames_total = 0;
  double total_bytes = 0, total_read = 0;
  for (uint32_t i = 0; i < info.groups; ++i) {
    const lg_group_info group = clip->group(i);
    uint64_t bytes = 0;
    for (int p = 0; p < f.planes(); ++p) bytes += group.plane_bytes[p];
    frames_total += group.frames;
    total_bytes += static_cast<double>(bytes);
    std::printf("%6u %7u %10g %12llu", group.number, group.frames, group.rate, static_cast<unsigned long long>(bytes));
    for (int p = 0; p < f.planes(); ++p) std::printf(" %9llu", static_cast<unsigned long long>(group.plane_bytes[p]));
    for (int p = 0; p < f.planes(); ++p) std::printf(" %9.4f", group.plane_rate[p]);
    std::printf(" %10.4f", static_cast<double>(bytes) * 8.0 / (luma * group.frames));
    if (layered) std::printf(" %6u %6llu", group.layers, static_cast<unsigned long long>(group.head_bytes));
    if (read_at) {
      // A file cut short before its index cannot say where its records lie.
      try {
        const uint64_t read = clip->group_bytes(i, read_rate);
        total_read += static_cast<double>(read);
        std::printf(" %12llu", static_cast<unsigned long long>(read));
      } catch (const Clip_Error &) {
        std::printf(" %12s", "-");
      }
    }
    // Of a remote clip only the records' fields were fetched: a group is not cut short for that.
    if (group.state != LG_GROUP_WHOLE && !(clip->remote() && group.state == LG_GROUP_PARTIAL))
      std::printf("  %s", State_Text(group).c_str());
    std::printf("\n");
  }
  std::printf("%6s %7ld %10s %12.0f", "total", frames_total, "", total_bytes);
  for (int p = 0; p < 2 * f.planes(); ++p) std::printf(" %9s", "");
  std::printf(" %10.4f", frames_total > 0 ? total_bytes * 8.0 / (luma * static_cast<double>(frames_total)) : 0.0);
  if (read_at) std::printf("%s %12.0f", layered ? "              " : "", total_read);
  std::printf("\n");
  if (layered)
    std::printf("layers: each record holds its planes' streams interleaved in that many layers, so that a read\n"
                "at any rate takes a prefix of it; head: the record's fields and layer table (bytes)%s\n",
                read_at ? "" : ". --rate R shows the bytes a read at R takes of each record");
  if (read_at) std::printf("%s: bytes of each record (its fields included) a read at that rate takes\n", read_column);
  if (read_at && !layered)
    std::printf("(a version %u record holds its planes one after the other: a read at any rate fetches all of\n"
                "it; version 3, clip3d encode's default, fetches a prefix)\n", info.file_version);
  for (uint32_t i = 0; i < clip->metadata_count(); ++i) {
    const auto pair = clip->metadata(i);
    // A long value (a clip's timestamps) is shown by its start and its length.
    std::string value = pair.second;
    if (value.size() > longest_value_shown)
      value = value.substr(0, longest_value_shown - 20) + " ... (" + Count_Of(value.size(), "byte") + ")";
    std::printf("%s %s: %s\n", i == 0 ? "\nmetadata:" : "         ", pair.first, value.c_str());
  }
  Print_Dec3d_Commands(*clip, in);
  if (clip->remote()) Say_Summary("clip3d: " + clip->fetched_text());
  return 0;
}

} // namespace clip3d
