// The fixed sizes, markers and flags of the clip file's versions, shared by its writer and reader.
#ifndef LG_CLIP_FILE_LAYOUT_H
#define LG_CLIP_FILE_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace lossy_gray::detail::lg_clip {

constexpr char clip_magic[6] = {'C', 'L', 'I', 'P', '3', 'D'};
constexpr char group_marker[4] = {'C', 'L', 'G', 'R'};   // version 2: a group record follows
constexpr char layered_marker[4] = {'C', 'L', 'G', 'L'}; // version 3: a layered group record follows
constexpr char index_marker[4] = {'C', 'L', 'I', 'X'};   // version 2: the end index follows
constexpr char trailer_marker[4] = {'C', 'L', 'I', 'E'}; // version 2: the file's last 4 bytes

constexpr size_t v1_header_bytes = 40;
constexpr uint32_t v1_open_end_flag = 1;
inline size_t V1_Index_Entry_Bytes(int planes) { return 4 + 4 * static_cast<size_t>(planes) + 4; }

constexpr size_t v2_fixed_header_bytes = 36; // then the metadata block and a CRC-32
constexpr uint32_t v2_max_metadata_bytes = 1u << 20;
inline size_t V2_Record_Header_Bytes(int planes) { return 24 + 8 * static_cast<size_t>(planes); }
constexpr size_t v2_index_fixed_bytes = 16; // then 8 per group, a CRC-32, and the trailer
constexpr size_t v2_trailer_bytes = 12;
constexpr uint32_t v2_open_end_flag = 1;

// Version 3: the header and trailer as version 2's; a record's fixed fields, then its layer table (per
// layer a varint per plane and a CRC-32), then a CRC-32 of both; the index's fixed part, then per group
// varints and its rate, then a CRC-32.
inline size_t V3_Record_Fixed_Bytes(int planes) { return 24 + 8 * static_cast<size_t>(planes); }
constexpr size_t v3_index_fixed_bytes = 24;
constexpr uint32_t v3_max_layers = 1024;
// A layer holds fewer bytes than this (the interleaving rule's arithmetic stays in 64 bits).
constexpr uint64_t v3_layer_limit = uint64_t{1} << 31;

} // namespace lossy_gray::detail::lg_clip

#endif
