// A version 3 clip file taken apart for the tests, by the field tables of docs/file_formats.md and
// independently of the library's reader: where each record, its layer table and its layers lie, and
// where the index and trailer are.
#ifndef LG_TEST_LAYERED_FILE_H
#define LG_TEST_LAYERED_FILE_H

#include <cstdint>
#include <string>
#include <vector>

struct Layered_Record {
  size_t offset = 0;      // of its marker
  int planes = 0;
  float rate = 0;
  std::vector<uint64_t> stream_sizes;
  uint64_t layer_bytes = 0; // held in the record
  size_t table_offset = 0;  // of the first layer's first varint
  std::vector<std::vector<uint64_t>> layers;
  std::vector<uint32_t> layer_crcs;
  std::vector<size_t> entry_offsets; // of each layer's table entry
  size_t head_bytes = 0;             // fields, table and the CRC after them
  size_t layers_offset() const { return offset + head_bytes; }
  uint64_t layer_size(size_t k) const;
  uint64_t first_layer() const;
};

struct Layered_File {
  size_t header_bytes = 0;
  std::vector<Layered_Record> records;
  size_t index_offset = 0;
};

// Fails the test (an empty result) on a file that is not version 3.
Layered_File Take_Apart(const std::string &file);

// The record's fields, table and CRC re-checksummed after a change (its CRC-32 rewritten).
void Rewrite_Head_Crc(std::string *file, const Layered_Record &r);
// The end index's CRC-32 rewritten after a change.
void Rewrite_Index_Crc(std::string *file, const Layered_File &f);

uint32_t Test_Crc32(const void *data, size_t size);

#endif
