// The clip file in memory and as bytes. Version 1: a header, an index of every group (rate, stream
// sizes, CRC-32), a CRC-32 of both, then the streams. Versions 2 and 3, written as the groups are
// coded: a header with a metadata block, then one record per group (its own sizes, rates and checksums,
// then its plane streams: version 2 plane after plane, version 3 interleaved in layers), then an index
// of the records and a fixed trailer that points at it. Every plane stream is exactly the compressed
// file of one group. docs/file_formats.md lists every field.
#ifndef LG_CLIP_FILE_H
#define LG_CLIP_FILE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clip_format.h"

namespace lossy_gray::detail::lg_clip {

constexpr int newest_clip_version = 3;

struct Clip_Group {
  float rate = 0;                  // bits per luma pixel this group is coded at
  std::vector<float> plane_rates;  // the rate each plane's stream was coded at (bits per coded pixel)
  std::vector<std::string> planes; // one coded stream per plane: Y, then U and V
  // Version 3: the layers, each plane's bytes in each (empty: made by the uniform rule on writing).
  std::vector<std::vector<uint64_t>> layers;
  // Version 3 records cut short (a truncated record): each plane's whole stream size, planes holding the
  // first bytes of their streams; empty when the planes are whole.
  std::vector<uint64_t> stream_sizes;

  uint64_t stream_size(size_t plane) const { return stream_sizes.empty() ? planes[plane].size() : stream_sizes[plane]; }
};

// Where a version 2 or 3 record lies and what the index says of it.
struct Record_Place {
  uint64_t offset = 0;      // of its first byte in the file
  uint64_t head_bytes = 0;  // its fields (and layer table) before the streams
  uint64_t first_layer = 0; // version 3: bytes of its first layer (as far as the record holds it)
  uint64_t layer_bytes = 0; // version 3: bytes of its layers (the streams' bytes it holds)
  float rate = 0;           // the group's rate
};

using Metadata = std::vector<std::pair<std::string, std::string>>;

struct Clip_File {
  int version = newest_clip_version;
  Clip_Format format;
  int smoothing = 0;
  uint32_t total_frames = 0; // frames of the whole clip, also in a partial file
  uint32_t first_group = 0;  // index (from 0) of the first group this file holds
  bool open_end = false;     // a partial file of a clip that goes on: total_frames is where it stops
  float rate = 0;            // the rate asked for (the ceiling with a PSNR target)
  Metadata metadata;         // kept by version 2 only
  std::vector<Clip_Group> groups;

  uint32_t clip_groups() const { return (total_frames + 15) / 16; }
  bool complete() const { return first_group == 0 && !open_end && groups.size() == clip_groups(); }
  // Frames that group `index` (counted from 0 in the whole clip) holds: 16, or fewer for the last.
  int frames_in_group(uint32_t index) const;
  uint64_t coded_bytes() const;
};

// The whole file in the clip's version.
std::string Clip_Bytes(const Clip_File &clip);

// Versions 2 and 3 piece by piece, for writing as the groups are coded: the header (from every field
// but the groups, total_frames and open_end), one group record (*place gets its sizes; the caller sets
// its offset), and the end (index and trailer) once the last group is written.
std::string Streamed_Head(const Clip_File &clip);
std::string Group_Record(const Clip_File &clip, uint32_t number, int frames, const Clip_Group &group,
                         Record_Place *place);
std::string End_Index(const Clip_File &clip, const std::vector<Record_Place> &places, uint64_t end_offset);

// Limits on what a clip file may declare before anything is allocated for it (0: no limit of its own).
struct Clip_Limits {
  uint64_t max_samples = 0; // padded width x height x 16 of one group's plane
  uint64_t max_memory = 0;  // estimated working bytes of one group's plane
  uint64_t max_frames = 0;
};
// Bytes of working memory the coder needs per declared sample, for max_memory.
constexpr uint64_t working_bytes_per_sample = 12;

} // namespace lossy_gray::detail::lg_clip

#endif
