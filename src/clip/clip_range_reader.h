// A clip file read by byte ranges, as from a server or object storage: the bytes come at their offsets
// in any order and pieces, and the reader says which ranges it still needs: first the trailer, the
// header and the index, then for each group the one range (version 3: a prefix of its record) a read at
// a rate or within a byte budget takes, never a byte it already holds.
#ifndef LG_CLIP_RANGE_READER_H
#define LG_CLIP_RANGE_READER_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "clip_reader.h"

namespace lossy_gray::detail::lg_clip {

struct Byte_Range {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Bytes of a file held in separate runs: pieces merge where they touch or overlap, and an overlap must
// repeat the bytes held.
class Sparse_Bytes {
public:
  // Throws Clip_Failure (corrupt: "the file changed") for an overlap that differs.
  void add(uint64_t offset, const unsigned char *data, size_t size);
  // The run held from `offset` on (size 0: the byte at `offset` is not held).
  Held_Bytes from(uint64_t offset) const;
  // The parts of [offset, end) not held, in order.
  std::vector<Byte_Range> missing(uint64_t offset, uint64_t end) const;

private:
  std::map<uint64_t, std::string> runs_; // by offset; no two touch
};

class Range_Reader : public Clip_Source {
public:
  Range_Reader(uint64_t file_size, const Clip_Limits &limits);
  void set_limits(const Clip_Limits &limits);
  // Bytes of the file at `offset`; reads what they complete. Throws Clip_Failure for bytes past the
  // file's end, bytes that differ from those held, or damaged fields (the same failure again later).
  void feed_at(uint64_t offset, const unsigned char *data, size_t size);

  bool has_header() const override { return header_.has_header(); }
  // The index is read: the groups are all known (their fields as their records arrive).
  bool finished() const override { return indexed_; }
  bool intact() const override;
  const Clip_File &clip() const override { return clip_; }
  const std::vector<Group_Entry> &groups() const override { return groups_; }
  Held_Bytes held(size_t group) const override;
  // Bytes held of group i's record from its start on.
  uint64_t record_held(size_t group) const;

  // The ranges missing for groups first .. first + count - 1 to hold `layer_bytes(i)` layer bytes each
  // (version 3; versions 1 and 2 take whole groups), or, while the trailer, header or index are not
  // held, those. Merged where they touch, in file order.
  std::vector<Byte_Range> plan(uint32_t first, uint32_t count, const std::function<uint64_t(size_t)> &layer_bytes) const;
  // The record's size (its fields and table) and its layer bytes read at `rate` / within `budget`.
  uint64_t record_bytes_at(size_t group, float rate) const;
  uint64_t layer_bytes_at(size_t group, float rate) const;
  uint64_t layer_bytes_within(size_t group, uint64_t budget) const;
  uint64_t file_size() const { return file_size_; }

private:
  void parse();
  bool parse_header();
  bool parse_index();
  void parse_heads();
  // Byte range [offset, end) of the file the next step needs, when the header or index are missing.
  std::vector<Byte_Range> prerequisites() const;
  uint64_t record_end(size_t group) const; // version 2: where the next record (or the index) begins
  uint64_t head_bytes(size_t group) const;
  [[noreturn]] void fail(const Clip_Failure &failure);

  uint64_t file_size_;
  Clip_Limits limits_;
  Sparse_Bytes bytes_;
  Clip_Reader header_; // fed the file's first bytes: the header (version 1: and its index)
  uint64_t header_fed_ = 0;
  uint64_t index_offset_ = 0; // from the trailer (versions 2 and 3)
  bool trailer_read_ = false, indexed_ = false;
  Clip_File clip_;
  std::vector<Group_Entry> groups_;
  std::vector<uint64_t> record_offsets_; // versions 2 and 3, from the index
  std::string failure_;
  lg_status failure_status_ = LG_OK;
};

} // namespace lossy_gray::detail::lg_clip

#endif
