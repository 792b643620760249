// Writing clip files of every version.
#include "clip_file.h"

#include <algorithm>

#include "clip_failure.h"
#include "clip_file_layout.h"
#include "clip_layers.h"
#include "crc32.h"
#include "little_endian.h"

namespace lossy_gray::detail::lg_clip {

namespace {

// Lays out a Clip_File as bytes, each piece built by appending fixed-width fields and closing them
// with a CRC over what was appended so far, so the order of the Put calls is the format. Version 1
// is made in one go because its index precedes the streams. Versions 2 and 3 are a head, group
// records and an end index, which Clip_Bytes chains together and Clip_Encoder writes one by one.
// Record_Place carries each record's offset and sizes from its writing to End_Index.
uint32_t Streams_Crc(const Clip_Group &g) {
  uint32_t crc = 0;
  // Each CRC seeds the next, giving one checksum over the planes' streams end to end.
  for (const std::string &p : g.planes) crc = Crc32(p.data(), p.size(), crc);
  return crc;
}

// Magic, version and the format fields both versions share at offsets 0 to 24.
std::string Common_Head(const Clip_File &clip, int version, uint32_t flags) {
  std::string out(clip_magic, sizeof clip_magic);
  Put(&out, static_cast<uint32_t>(version), 2);
  Put(&out, static_cast<uint32_t>(clip.format.width), 2);
  Put(&out, static_cast<uint32_t>(clip.format.height), 2);
  Put(&out, static_cast<uint32_t>(clip.format.depth), 1);
  Put(&out, static_cast<uint32_t>(clip.format.chroma), 1);
  Put(&out, static_cast<uint32_t>(clip.smoothing), 1);
  Put(&out, flags, 1);
  Put(&out, clip.format.rate_num, 4);
  Put(&out, clip.format.rate_den, 4);
  return out;
}

// An index entry is a rate, one size per plane and a CRC, so 20 bytes for three planes. The CRC
// after the index is taken before any stream is appended: it covers header and index, while the
// streams rely on their group's own CRC.
std::string V1_Bytes(const Clip_File &clip) {
  std::string out = Common_Head(clip, 1, clip.open_end ? v1_open_end_flag : 0u);
  Put(&out, clip.total_frames, 4);
  Put(&out, clip.first_group, 4);
  Put(&out, static_cast<uint32_t>(clip.groups.size()), 4);
  Put(&out, Float_Bits(clip.rate), 4);
  for (const Clip_Group &g : clip.groups) {
    Put(&out, Float_Bits(g.rate), 4);
    for (const std::string &p : g.planes) Put(&out, p.size(), 4);
    Put(&out, Streams_Crc(g), 4);
  }
  Put(&out, Crc32(out.data(), out.size()), 4);
  for (const Clip_Group &g : clip.groups)
    for (const std::string &p : g.planes) out += p;
  return out;
}

// The length fields take one byte for a key and two for a value, the same bounds that
// Clip_Encoder::set_metadata enforces.
std::string Metadata_Bytes(const Metadata &metadata) {
  std::string out;
  Put(&out, metadata.size(), 2);
  for (const auto &pair : metadata) {
    Put(&out, pair.first.size(), 1);
    out += pair.first;
    Put(&out, pair.second.size(), 2);
    out += pair.second;
  }
  return out;
}

} // namespace

// Multiplies in 64 bits because index * 16 can pass 32. With 40 total frames, groups 0 to 3 hold
// 16, 16, 8 and 0.
int Clip_File::frames_in_group(uint32_t index) const {
  const uint64_t start = uint64_t{index} * 16;
  return start >= total_frames ? 0 : total_frames - start >= 16 ? 16 : static_cast<int>(total_frames - start);
}

uint64_t Clip_File::coded_bytes() const {
  uint64_t n = 0;
  for (const Clip_Group &g : groups)
    for (const std::string &p : g.planes) n += p.size();
  return n;
}

// The flags are 0 here because open_end is known only at the end of the clip; End_Index records it
// along with total_frames.
std::string Streamed_Head(const Clip_File &clip) {
  std::string out = Common_Head(clip, clip.version, 0);
  Put(&out, clip.first_group, 4);
  Put(&out, Float_Bits(clip.rate), 4);
  const std::string metadata = Metadata_Bytes(clip.metadata);
  Put(&out, metadata.size(), 4);
  out += metadata;
  Put(&out, Crc32(out.data(), out.size()), 4);
  return out;
}

namespace {

// Three planes make a 48-byte header, its CRC included. Group_Record takes that size from
// V2_Record_Header_Bytes, so a field added here must be counted there too.
std::string V2_Group_Record(const Clip_File &clip, uint32_t number, int frames, const Clip_Group &group) {
  std::string out(group_marker, 4);
  Put(&out, number, 4);
  Put(&out, static_cast<uint32_t>(frames), 1);
  Put(&out, static_cast<uint32_t>(clip.format.planes()), 1);
  Put(&out, 0, 2);
  Put(&out, Float_Bits(group.rate), 4);
  for (size_t p = 0; p < group.planes.size(); ++p) {
    Put(&out, Float_Bits(group.plane_rates[p]), 4);
    Put(&out, group.planes[p].size(), 4);
  }
  Put(&out, Streams_Crc(group), 4);
  Put(&out, Crc32(out.data(), out.size()), 4);
  for (const std::string &p : group.planes) out += p;
  return out;
}

// The record's fields, its layer table as far as its bytes go (the last layer kept whole in the table,
// its CRC over the bytes held), a CRC of both, then the interleaved layers.
std::string V3_Group_Record(const Clip_File &clip, uint32_t number, int frames, const Clip_Group &given,
                            Record_Place *place) {
  Clip_Group made;
  const Clip_Group *group = &given;
  if (given.layers.empty()) { // coded for another version: the uniform rule's layers
    made = given;
    made.layers = Layers_Of(clip.format, frames, made.rate, made.planes, {});
    group = &made;
  }
  uint64_t held = 0;
  for (const std::string &p : group->planes) held += p.size();
  const std::string layers = Interleave_Layers(group->layers, group->planes, held);
  std::string table;
  uint64_t at = 0;
  size_t kept = 0;
  for (const std::vector<uint64_t> &layer : group->layers) {
    // Stops once the held bytes are used up, but lists at least one layer even when none are held.
    // With layers of 100, 80 and 60 bytes and 150 held, two are kept: the second is listed as 80
    // bytes, with its CRC over the 50 present.
    if (at >= held && kept != 0) break;
    uint64_t size = 0;
    for (uint64_t s : layer) {
      Put_Varint(&table, s);
      size += s;
    }
    const uint64_t present = std::min(size, held - at);
    Put(&table, Crc32(layers.data() + at, static_cast<size_t>(present)), 4);
    if (kept == 0) place->first_layer = present;
    at += present;
    ++kept;
  }
  std::string out(layered_marker, 4);
  Put(&out, number, 4);
  Put(&out, static_cast<uint32_t>(frames), 1);
  Put(&out, static_cast<uint32_t>(clip.format.planes()), 1);
  Put(&out, kept, 2);
  Put(&out, Float_Bits(group->rate), 4);
  for (size_t p = 0; p < group->planes.size(); ++p) {
    Put(&out, Float_Bits(group->plane_rates[p]), 4);
    // The whole stream's size even when the group is cut short, whereas held below counts just the
    // bytes present.
    Put(&out, group->stream_size(p), 4);
  }
  Put(&out, held, 8);
  out += table;
  Put(&out, Crc32(out.data(), out.size()), 4);
  // Measured after the CRC is added and before the layers are, so head_bytes plus layer_bytes is
  // the full record length.
  place->head_bytes = out.size();
  place->layer_bytes = held;
  return out + layers;
}

} // namespace

std::string Group_Record(const Clip_File &clip, uint32_t number, int frames, const Clip_Group &group,
                         Record_Place *place) {
  place->rate = group.rate;
  if (clip.version == 3) return V3_Group_Record(clip, number, frames, group, place);
  place->head_bytes = V2_Record_Header_Bytes(clip.format.planes());
  return V2_Group_Record(clip, number, frames, group);
}

std::string End_Index(const Clip_File &clip, const std::vector<Record_Place> &places, uint64_t end_offset) {
  std::string out(index_marker, 4);
  Put(&out, places.size(), 4);
  Put(&out, clip.total_frames, 4);
  Put(&out, clip.open_end ? v2_open_end_flag : 0u, 1);
  Put(&out, 0, 3);
  if (clip.version == 3) {
    // One offset is enough if the records follow each other without gaps: a first record at 60
    // with 50 head bytes and 950 layer bytes puts the next at 1060. Version 2 stores every offset
    // instead.
    Put(&out, places.empty() ? 0 : places[0].offset, 8);
    for (const Record_Place &p : places) {
      Put_Varint(&out, p.head_bytes);
      Put_Varint(&out, p.first_layer);
      Put_Varint(&out, p.layer_bytes);
      Put(&out, Float_Bits(p.rate), 4);
    }
  } else {
    for (const Record_Place &p : places) Put(&out, p.offset, 8);
  }
  Put(&out, Crc32(out.data(), out.size()), 4);
  // Points back at this index's own first byte and lies outside its CRC; with the marker it forms
  // a 12-byte trailer.
  Put(&out, end_offset, 8);
  out.append(trailer_marker, 4);
  return out;
}

std::string Clip_Bytes(const Clip_File &clip) {
  if (clip.version == 1) return V1_Bytes(clip);
  std::string out = Streamed_Head(clip);
  std::vector<Record_Place> places;
  for (size_t i = 0; i < clip.groups.size(); ++i) {
    Record_Place place;
    place.offset = out.size();
    // Numbers count from the start of the whole clip, as frames_in_group expects, also when the
    // file holds a later part.
    const uint32_t number = clip.first_group + static_cast<uint32_t>(i);
    out += Group_Record(clip, number, clip.frames_in_group(number), clip.groups[i], &place);
    places.push_back(place);
  }
  return out + End_Index(clip, places, out.size());
}

} // namespace lossy_gray::detail::lg_clip
