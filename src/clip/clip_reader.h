// Reads a clip file of any version from bytes as they arrive: the header as soon as it is whole,
// each group as soon as its sizes are known (with how much of its streams has come), each group's
// checksum once its streams are whole (version 3: each layer's once it is whole), and the end. Nothing
// is allocated from a declared size before the bytes that declare it are checked against the limits.
// What a decoder asks of a reader (this one, fed from the start, or one fed byte ranges) is Clip_Source.
#ifndef LG_CLIP_READER_H
#define LG_CLIP_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "clip_failure.h"
#include "clip_file.h"
#include "clip_layers.h"

namespace lossy_gray::detail::lg_clip {

struct Group_Entry {
  uint32_t number = 0; // from 0, in the whole clip
  int frames = 0;
  float rate = 0;
  std::vector<float> plane_rates;
  std::vector<uint32_t> sizes; // stream bytes of each plane (version 3: of its whole stream)
  uint32_t crc = 0;            // of the streams (versions 1 and 2)
  uint64_t offset = 0;         // of the first stream byte in the file
  uint64_t head_bytes = 0;     // of the record's fields before it (version 1: 0)
  bool checked = false;        // streams whole and their checksum tested
  bool damaged = false;
  // Version 3: the layer table, each layer's CRC (of its bytes the record holds), the layer bytes the
  // record holds, the whole layers tested so far, and the first layer found damaged.
  bool in_layers = false;
  std::vector<std::vector<uint64_t>> layers;
  std::vector<uint32_t> layer_crcs;
  uint64_t layer_bytes = 0;
  uint64_t indexed_first_layer = 0; // the first layer's bytes as the index gives them (before the table)
  size_t layers_checked = 0;
  size_t damaged_layer = 0;
  bool head_read = true; // its fields read (a reader fed ranges knows a group from the index first)

  bool layered() const { return in_layers; }
  uint64_t record_offset() const { return offset - head_bytes; }
  // Bytes of its streams the file holds (version 3: its layer bytes).
  uint64_t stream_bytes() const;
  uint64_t plane_offset(size_t plane) const; // from the first stream byte (versions 1 and 2)
  // Bytes of the first layer the record holds (version 3).
  uint64_t first_layer() const;
  // Why it is damaged: "checksum mismatch", "layer 3 checksum mismatch".
  std::string damage() const;
};

// The fields of a version 2 or 3 record (the file's version in clip.version) at `at`, `available`
// bytes being there: 0 while they are not all there, else their size, with *e filled (its offset
// counted from `record_offset`). Throws Clip_Failure naming group `expected` (from 0) for fields that
// are damaged or do not belong there.
uint64_t Read_Record_Head(const Clip_File &clip, const unsigned char *at, uint64_t available, uint64_t record_offset,
                          uint32_t expected, Group_Entry *e);
// Tests the checksums of the group's bytes `held` from its first stream byte on, as far as they are
// whole (versions 1 and 2: all its streams; 3: each layer), marking it checked or damaged.
void Check_Group_Bytes(Group_Entry *e, const unsigned char *data, uint64_t held);
// A version 3 record's rate, first layer and layer bytes, as the index gives them, from its entry.
Layered_Size Size_Of(const Group_Entry &e);

// "group 2 damaged (checksum mismatch)", "groups 2 and 5 damaged (checksum mismatch)"; version 3: "group 2
// damaged (layer 3 checksum mismatch)", "groups 2 and 5 damaged (checksum mismatch in layers 3 and 1)";
// "" when no group is damaged.
std::string Damaged_Groups(const std::vector<Group_Entry> &groups);
// The entries of a version 3 end index (`index_bytes` from its marker through its CRC, already
// checked): each record's place, the offsets running on from the first. Throws Clip_Failure for
// entries that do not fill the index exactly or sizes no file has.
std::vector<Record_Place> Read_Index_Entries(const unsigned char *index, uint64_t index_bytes);

// The bytes of a group held from its first stream byte on (contiguous), as a reader keeps them.
struct Held_Bytes {
  const unsigned char *data = nullptr;
  uint64_t size = 0;
};

// What a clip decoder reads from: the header, the groups known so far, and each one's bytes held.
class Clip_Source {
public:
  virtual ~Clip_Source() = default;
  virtual bool has_header() const = 0;
  virtual bool finished() const = 0;
  // The file is finished and every group's checksum is right.
  virtual bool intact() const = 0;
  virtual const Clip_File &clip() const = 0;
  virtual const std::vector<Group_Entry> &groups() const = 0;
  virtual Held_Bytes held(size_t group) const = 0;
};

class Clip_Reader : public Clip_Source {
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
  bool intact() const override;

  bool has_header() const override { return stage_ > Stage::header; }
  bool finished() const override { return stage_ == Stage::done; }
  // The header fields (groups empty); total_frames and open_end are final once finished() (version 1:
  // once has_header()), else the frames of the groups known so far.
  const Clip_File &clip() const override { return clip_; }
  const std::vector<Group_Entry> &groups() const override { return groups_; }
  Held_Bytes held(size_t group) const override;
  // Where the records end (the end index's offset): known once the end index began (versions 2 and 3).
  uint64_t position() const { return pos_; }
  const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(bytes_.data()); }
  uint64_t size() const { return bytes_.size(); }

private:
  enum class Stage { header, v1_streams, v2_records, v2_end, done };
  void parse();
  bool parse_v1_header();
  bool parse_v2_header();
  bool parse_v2_record();
  bool parse_v2_end();
  void check_index_entries(const unsigned char *entries, const unsigned char *end);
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
