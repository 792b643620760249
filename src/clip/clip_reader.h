// Reads a clip file of either version from bytes as they arrive: the header as soon as it is whole,
// each group as soon as its sizes are known (with how much of its streams has come), each group's
// checksum once its streams are whole, and the end. Nothing is allocated from a declared size before
// the bytes that declare it are checked against the limits.
#ifndef LG_CLIP_READER_H
#define LG_CLIP_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "clip_failure.h"
#include "clip_file.h"

namespace lossy_gray::detail::lg_clip {

struct Group_Entry {
  uint32_t number = 0; // from 0, in the whole clip
  int frames = 0;
  float rate = 0;
  std::vector<float> plane_rates;
  std::vector<uint32_t> sizes; // stream bytes of each plane
  uint32_t crc = 0;            // of the streams
  uint64_t offset = 0;         // of the first stream byte in the file
  bool checked = false;        // streams whole and their checksum tested
  bool damaged = false;

  uint64_t stream_bytes() const;
  uint64_t plane_offset(size_t plane) const; // from the first stream byte
};

class Clip_Reader {
public:
  explicit Clip_Reader(const Clip_Limits &limits = {}) : limits_(limits) {}
  // New limits, checked at once against a header already read.
  void set_limits(const Clip_Limits &limits);

  // Appends bytes and reads as far as they go. Throws Clip_Failure for bytes that cannot be a clip
  // file (the same failure again on every later call).
  void feed(const unsigned char *data, size_t size);
  // No more bytes: throws Clip_Failure with LG_ERROR_NEED_MORE_DATA naming where the file was cut short,
  // or LG_ERROR_CORRUPT for bytes after its end or for a whole file with damaged groups (named).
  void end();
  // The file is finished and every group's checksum is right.
  bool intact() const;

  bool has_header() const { return stage_ > Stage::header; }
  bool finished() const { return stage_ == Stage::done; }
  // The header fields (groups empty); total_frames and open_end are final once finished() (version 1:
  // once has_header()), else the frames of the groups known so far.
  const Clip_File &clip() const { return clip_; }
  const std::vector<Group_Entry> &groups() const { return groups_; }
  const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(bytes_.data()); }
  uint64_t size() const { return bytes_.size(); }
  // Stream bytes of group `i` received so far, plane by plane.
  std::vector<uint64_t> received(size_t i) const;

private:
  enum class Stage { header, v1_streams, v2_records, v2_end, done };
  void parse();
  bool parse_v1_header();
  bool parse_v2_header();
  bool parse_v2_record();
  bool parse_v2_end();
  void check_format(uint32_t chroma);
  void add_group(Group_Entry entry);
  std::string cut_short_reason() const;
  void check_groups();
  [[noreturn]] void fail(const Clip_Failure &failure);
  const unsigned char *at(uint64_t offset) const { return data() + offset; }
  bool have(uint64_t bytes) const { return pos_ <= bytes_.size() && bytes <= bytes_.size() - pos_; }

  Clip_Limits limits_;
  std::string bytes_;
  uint64_t pos_ = 0; // where parsing goes on
  Stage stage_ = Stage::header;
  Clip_File clip_;
  std::vector<Group_Entry> groups_;
  size_t unchecked_ = 0; // first group whose checksum is not tested yet
  std::string failure_;
  lg_status failure_status_ = LG_OK;
};

// Checks the whole file (header, index, every group's checksum: the damaged group is named, counted
// from 1) and copies it out. Throws Clip_Failure with the reason.
Clip_File Parse_Clip(const unsigned char *data, size_t size, const Clip_Limits &limits = {});
inline Clip_File Parse_Clip(const std::string &bytes, const Clip_Limits &limits = {}) {
  return Parse_Clip(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), limits);
}

} // namespace lossy_gray::detail::lg_clip

#endif
