// Version 3 clip files taken apart by the documented layout.
#include "layered_file.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Walks a version 3 clip file record by record and notes where each part lies, so tests can alter
// bytes and then make the checksums match again. Take_Apart reads the fixed fields with Le and the
// layer sizes with Varint. The two rewrite functions use the offsets it stored, so those must
// still fit the file when they are called.
uint64_t Le(const std::string &s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{static_cast<unsigned char>(s[at + static_cast<size_t>(i)])} << (8 * i);
  return v;
}

// Seven bits per byte, lowest group first, with the top bit set on all but the last: 0xAC 0x02
// gives 300. Moves *at past the number; reading beyond the end throws.
uint64_t Varint(const std::string &s, size_t *at) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char b = static_cast<unsigned char>(s.at((*at)++));
    v |= uint64_t{b & 0x7fu} << shift;
    if ((b & 0x80) == 0) return v;
  }
}

void Put_Le(std::string *s, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) (*s)[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

} // namespace

uint32_t Test_Crc32(const void *data, size_t size) {
  uint32_t crc = 0xffffffffu;
  const unsigned char *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < size; ++i) {
    crc ^= p[i];
    // Subtracting the low bit from 0 gives all ones or zero, so the constant is mixed in only when
    // that bit is set.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

uint64_t Layered_Record::layer_size(size_t k) const {
  uint64_t n = 0;
  for (uint64_t s : layers[k]) n += s;
  return n;
}

// The record may hold fewer bytes than its first layer's full size, so the smaller counts.
uint64_t Layered_Record::first_layer() const { return std::min(layer_size(0), layer_bytes); }

Layered_File Take_Apart(const std::string &file) {
  Layered_File f;
  EXPECT_EQ(file.compare(0, 6, "CLIP3D"), 0);
  EXPECT_EQ(Le(file, 6, 2), 3u);
  // The expectations above do not stop the function; this return keeps the reads below off a short
  // or different file.
  if (file.size() < 48 || Le(file, 6, 2) != 3) return {};
  const int planes = file[13] == 0 ? 1 : 3;
  f.header_bytes = 36 + Le(file, 32, 4) + 4;
  f.index_offset = Le(file, file.size() - 12, 8);
  for (size_t at = f.header_bytes; at < f.index_offset;) {
    Layered_Record r;
    r.offset = at;
    r.planes = planes;
    EXPECT_EQ(file.compare(at, 4, "CLGL"), 0) << "at " << at;
    const uint64_t layers = Le(file, at + 10, 2);
    uint32_t rate_bits = static_cast<uint32_t>(Le(file, at + 12, 4));
    // Copies the bit pattern; an assignment would convert the integer's value instead.
    std::memcpy(&r.rate, &rate_bits, 4);
    for (int p = 0; p < planes; ++p) r.stream_sizes.push_back(Le(file, at + 16 + 8 * static_cast<size_t>(p) + 4, 4));
    // Follows 8 bytes per plane: at offset 40 with three planes, with the layer table starting at
    // 48.
    r.layer_bytes = Le(file, at + 16 + 8 * static_cast<size_t>(planes), 8);
    size_t t = at + 24 + 8 * static_cast<size_t>(planes);
    r.table_offset = t;
    for (uint64_t k = 0; k < layers; ++k) {
      r.entry_offsets.push_back(t);
      std::vector<uint64_t> sizes;
      for (int p = 0; p < planes; ++p) sizes.push_back(Varint(file, &t));
      r.layers.push_back(sizes);
      r.layer_crcs.push_back(static_cast<uint32_t>(Le(file, t, 4)));
      t += 4;
    }
    // The head includes the 4 checksum bytes after the table, hence t + 4.
    r.head_bytes = t + 4 - at;
    at += r.head_bytes + r.layer_bytes;
    f.records.push_back(r);
    if (f.records.size() > 100000) break;
  }
  return f;
}

void Rewrite_Head_Crc(std::string *file, const Layered_Record &r) {
  // The checksum is the head's last 4 bytes and covers everything in the head before it.
  const size_t crc_at = r.offset + r.head_bytes - 4;
  Put_Le(file, crc_at, Test_Crc32(file->data() + r.offset, crc_at - r.offset), 4);
}

void Rewrite_Index_Crc(std::string *file, const Layered_File &f) {
  // The index checksum sits just before the 12 closing bytes and covers the index from its start.
  const size_t crc_at = file->size() - 12 - 4;
  Put_Le(file, crc_at, Test_Crc32(file->data() + f.index_offset, crc_at - f.index_offset), 4);
}
