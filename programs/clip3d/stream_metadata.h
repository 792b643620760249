// What a source says about its pictures beyond their samples: frame rate, chroma siting, colour range,
// pixel aspect and interlacing. Plain values, each with an "unknown" for a source that does not say, so
// that a clip can carry them and a decode can give them back.
#ifndef CLIP3D_STREAM_METADATA_H
#define CLIP3D_STREAM_METADATA_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace clip3d {

// Where the chroma samples sit against the luma samples (the values follow FFmpeg's order).
enum class Chroma_Siting : uint8_t {
  unknown = 0,
  left = 1,
  center = 2,
  top_left = 3,
  top = 4,
  bottom_left = 5,
  bottom = 6
};
enum class Colour_Range : uint8_t { unknown = 0, limited = 1, full = 2 };
enum class Interlacing : uint8_t { unknown = 0, progressive = 1, top_first = 2, bottom_first = 3, mixed = 4 };

struct Stream_Metadata {
  uint32_t rate_num = 0; // frames per second as a fraction; 0/0 when the source carries none
  uint32_t rate_den = 0;
  Chroma_Siting siting = Chroma_Siting::unknown;
  Colour_Range range = Colour_Range::unknown;
  uint32_t aspect_num = 0; // pixel (sample) aspect ratio; 0/0 when unknown
  uint32_t aspect_den = 0;
  Interlacing interlacing = Interlacing::unknown;
  // Tags of the source that none of the above says (a Y4M header's X tags), by name, kept as they are.
  std::vector<std::pair<std::string, std::string>> other_tags;
  // The source's timestamp of each frame, in units of time_base_num / time_base_den seconds; empty when
  // the frames are evenly spaced at the frame rate from 0.
  uint32_t time_base_num = 0;
  uint32_t time_base_den = 0;
  std::vector<int64_t> timestamps;

  bool has_frame_rate() const { return rate_num != 0 && rate_den != 0; }
};

// One line for notes and tests: "rate 30000/1001, siting left, range limited, aspect 1:1, progressive".
std::string Describe(const Stream_Metadata &m);

// The key / value pairs a clip file's metadata block keeps for `m` (the frame rate is in the clip's
// header, not here; square pixels and progressive frames are left out as what a clip means without
// them), and back: keys and values it does not know are left out. The timestamps go as "time_base" N/D
// and "timestamps" (continued in "timestamps_2", ... below a value's greatest length): the first, then
// the steps between them, a run of equal steps as STEP*COUNT ("0 40*15 80 40*8"); malformed ones are
// left out.
using Metadata_Pairs = std::vector<std::pair<std::string, std::string>>;
Metadata_Pairs To_Pairs(const Stream_Metadata &m);
Stream_Metadata From_Pairs(const Metadata_Pairs &pairs);

// The timestamps of every `step`-th frame, for a decode at 1/step of the frame rate.
void Keep_Every(uint32_t step, Stream_Metadata *m);

} // namespace clip3d

#endif
