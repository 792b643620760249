// A clip file read by byte ranges: the runs of bytes held, the trailer, header and index read from
// them, each record's fields as they arrive, and the ranges still missing for a read.
#include "clip_range_reader.h"

#include <algorithm>
#include <cstring>

#include "clip_failure.h"
#include "clip_file_layout.h"
#include "clip_layers.h"
#include "crc32.h"
#include "little_endian.h"

namespace lossy_gray::detail::lg_clip {

namespace {

// Reads a clip file from byte ranges that arrive in any order. Each feed_at stores its piece in
// Sparse_Bytes and runs parse, which goes as far as the held bytes allow: the header through a
// Clip_Reader, the trailer and end index of versions 2 and 3, then the record heads and stream
// checksums. A step that lacks bytes gives up quietly and is tried again on the next feed. plan
// works the other way round and lists the gaps still to fetch, the header and index before any
// group. A failure found while parsing is kept and thrown again by later feed_at and plan calls.
std::string Group_Name(uint32_t number) { return "group " + std::to_string(number + 1); }

// Ranges in file order, those that touch or overlap made one.
std::vector<Byte_Range> Merged(std::vector<Byte_Range> ranges) {
  // Sorting lets each range be compared with just the last one kept; prerequisites, for one, lists
  // the trailer ahead of the header.
  std::sort(ranges.begin(), ranges.end(), [](const Byte_Range &a, const Byte_Range &b) { return a.offset < b.offset; });
  std::vector<Byte_Range> out;
  for (const Byte_Range &r : ranges) {
    if (r.size == 0) continue;
    // The test is >= so that ranges which merely touch also join: {0, 10} and {10, 5} become {0,
    // 15}.
    if (!out.empty() && out.back().offset + out.back().size >= r.offset) {
      // The max keeps the longer end when r lies inside the last range: {0, 20} followed by {5, 5}
      // stays {0, 20}.
      out.back().size = std::max(out.back().offset + out.back().size, r.offset + r.size) - out.back().offset;
      continue;
    }
    out.push_back(r);
  }
  return out;
}

} // namespace

// Finds the runs [first, last) that touch or overlap the piece, compares the overlaps, then
// replaces those runs and the piece by one run. runs_ is not altered until every overlap has been
// compared, so a mismatch leaves the held bytes as they were.
void Sparse_Bytes::add(uint64_t offset, const unsigned char *data, size_t size) {
  if (size == 0) return;
  const uint64_t end = offset + size;
  // The runs that touch [offset, end]: the last one starting at or before it, and those after.
  auto first = runs_.upper_bound(offset);
  // upper_bound gives the first run starting after offset, so the run before it may still reach
  // the piece. A run at 0 of 10 bytes counts as touching offset 10.
  if (first != runs_.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset) --first;
  auto last = first;
  for (; last != runs_.end() && last->first <= end; ++last) {
    // The part shared by run and piece: a piece at 5 of 10 bytes against a run at 0 of 8 bytes
    // compares bytes 5 to 7. A run that only touches gives start == stop and has nothing to
    // compare.
    const uint64_t start = std::max(offset, last->first), stop = std::min(end, last->first + last->second.size());
    if (start < stop && std::memcmp(data + (start - offset), last->second.data() + (start - last->first), stop - start) != 0)
      throw Corrupt("the file changed: the bytes at offset " + std::to_string(start) + " differ from those fed before");
  }
  if (first == last) {
    runs_.emplace(offset, std::string(reinterpret_cast<const char *>(data), size));
    return;
  }
  // Runs at 0 and at 20, 10 bytes each, with a piece at 8 of 12 bytes give new_start 0 and new_end
  // 30: one run of 30 bytes.
  const uint64_t new_start = std::min(offset, first->first);
  const uint64_t new_end = std::max(end, std::prev(last)->first + std::prev(last)->second.size());
  // The first run grows in place when it starts the merged run (its bytes are not copied again).
  std::string run = first->first == new_start ? std::move(first->second) : std::string();
  run.resize(new_end - new_start);
  for (auto it = first; it != last; ++it) std::memcpy(&run[it->first - new_start], it->second.data(), it->second.size());
  std::memcpy(&run[offset - new_start], data, size);
  // The old runs go first, because emplace does nothing while the key new_start is still in the
  // map.
  runs_.erase(first, last);
  runs_.emplace(new_start, std::move(run));
}

// Looks in the last run that starts at or before offset: with a run at 100 of 50 bytes, from(120)
// gives the 30 bytes from 120 on. The pointer leads into the run's own string, so a later add can
// invalidate it.
Held_Bytes Sparse_Bytes::from(uint64_t offset) const {
  auto it = runs_.upper_bound(offset);
  if (it == runs_.begin()) return {};
  --it;
  const uint64_t end = it->first + it->second.size();
  if (end <= offset) return {};
  return {reinterpret_cast<const unsigned char *>(it->second.data()) + (offset - it->first), end - offset};
}

// Walks the runs with at as the first byte not yet accounted for. With runs at 0 and 20 of 10
// bytes each, missing(5, 40) moves at to 10, records {10, 10}, moves at to 30 and ends with {30,
// 10}.
std::vector<Byte_Range> Sparse_Bytes::missing(uint64_t offset, uint64_t end) const {
  std::vector<Byte_Range> gaps;
  uint64_t at = offset;
  auto it = runs_.upper_bound(offset);
  // The run starting at or before offset may cover the first bytes asked for.
  if (it != runs_.begin()) --it;
  for (; at < end && it != runs_.end(); ++it) {
    const uint64_t start = it->first, stop = it->first + it->second.size();
    if (stop <= at) continue;
    if (start >= end) break;
    if (start > at) gaps.push_back({at, start - at});
    at = std::max(at, stop);
  }
  // What lies beyond the last run, or the whole range when no run reaches into it.
  if (at < end) gaps.push_back({at, end - at});
  return gaps;
}

Range_Reader::Range_Reader(uint64_t file_size, const Clip_Limits &limits)
    : file_size_(file_size), limits_(limits), header_(limits) {}

// The frame count is tested here only once the index has been read; before that parse_index
// applies the limit. A limit broken here is thrown but not kept in failure_status_, unlike one met
// while parsing.
void Range_Reader::set_limits(const Clip_Limits &limits) {
  limits_ = limits;
  header_.set_limits(limits);
  if (indexed_ && limits.max_frames != 0 && clip_.total_frames > limits.max_frames)
    throw Over_Limit("declares " + std::to_string(clip_.total_frames) + " frames, above the limit of " +
                     std::to_string(limits.max_frames));
}

void Range_Reader::fail(const Clip_Failure &failure) {
  failure_ = failure.what();
  failure_status_ = failure.status();
  throw failure;
}

void Range_Reader::feed_at(uint64_t offset, const unsigned char *data, size_t size) {
  if (failure_status_ != LG_OK) throw Clip_Failure(failure_status_, failure_);
  // Written as a subtraction so that a large size cannot wrap offset + size around; offset is
  // known to be within the file when it is subtracted.
  if (offset > file_size_ || size > file_size_ - offset)
    throw Invalid("bytes " + std::to_string(offset) + " to " + std::to_string(offset + size) +
                  " lie past the end of the file (" + std::to_string(file_size_) + " bytes)");
  // This stands outside the try block, so a piece that contradicts the held bytes is thrown
  // without becoming the reader's kept failure.
  bytes_.add(offset, data, size); // a changed file is refused here; the bytes held stay as they were
  try {
    parse();
  } catch (const Clip_Failure &f) {
    fail(f);
  }
}

// Bytes from the file's start the header needs, as far as the bytes held tell (version 1: with its index).
static uint64_t Header_Wanted(const Held_Bytes &start, uint64_t file_size) {
  // The answer grows with the bytes held: below 8 bytes the version is unknown, then the fixed
  // header is wanted, and only its size fields tell the full length.
  uint64_t wanted = v1_header_bytes;
  if (start.size >= 8) {
    const uint64_t version = Take(start.data + 6, 2);
    if (version == 1 && start.size >= v1_header_bytes) {
      // Byte 13 is the chroma field, 0 for a single plane, as parse_v1_header takes it.
      const int planes = start.data[13] == 0 ? 1 : 3;
      // In version 1 offset 32 holds the group count; in versions 2 and 3 the same place holds the
      // metadata size. The closing 4 bytes are the checksum.
      wanted = v1_header_bytes + Take(start.data + 32, 4) * V1_Index_Entry_Bytes(planes) + 4;
    } else if (version != 1) {
      wanted = start.size >= v2_fixed_header_bytes ? v2_fixed_header_bytes + Take(start.data + 32, 4) + 4
                                                   : v2_fixed_header_bytes;
    }
  }
  // A damaged count may ask for more than there is, so the request is held to the file's size.
  return std::min(wanted, file_size);
}

// Passes header_ the start of the file up to the length Header_Wanted gives and no further, so
// header_ never gets to parse records. Returns false while the header is incomplete.
bool Range_Reader::parse_header() {
  if (header_.has_header()) return true;
  const Held_Bytes start = bytes_.from(0);
  const uint64_t wanted = Header_Wanted(start, file_size_);
  const uint64_t have = std::min(start.size, wanted);
  // Clip_Reader::feed appends, so only the bytes beyond header_fed_ may be passed on; a repeated
  // byte would shift all that follows.
  if (have > header_fed_) {
    header_.feed(start.data + header_fed_, static_cast<size_t>(have - header_fed_));
    header_fed_ = have;
  }
  if (!header_.has_header()) {
    // The whole file has been fed at this point, so waiting longer would bring nothing.
    if (header_fed_ == file_size_) throw Clip_Failure(LG_ERROR_NEED_MORE_DATA, "clip file cut short in its header");
    return false;
  }
  clip_ = header_.clip();
  if (clip_.version == 1) {
    groups_ = header_.groups();
    const Group_Entry &last = groups_.back();
    // Version 1 has no trailer to check against, so the end of the last stream must meet the
    // file's size exactly.
    if (last.offset + last.stream_bytes() != file_size_)
      throw Corrupt("clip file size disagrees with its index (" + std::to_string(file_size_) + " bytes, the index says " +
                    std::to_string(last.offset + last.stream_bytes()) + ")");
    indexed_ = true;
  }
  return true;
}

// Reads the trailer, then the index it points to, and makes one Group_Entry per record with its
// head still unread. Returns false while bytes are missing; trailer_read_ spares the first step
// when it is called again.
bool Range_Reader::parse_index() {
  if (indexed_) return true;
  if (file_size_ < v2_trailer_bytes) throw Corrupt("clip file too short for its trailer");
  const uint64_t trailer = file_size_ - v2_trailer_bytes;
  if (!trailer_read_) {
    const Held_Bytes t = bytes_.from(trailer);
    if (t.size < v2_trailer_bytes) return false;
    index_offset_ = Take(t.data, 8);
    // The order of the tests matters: trailer - index_offset_ would wrap around if index_offset_ >
    // trailer had not been ruled out before it.
    if (std::memcmp(t.data + 8, trailer_marker, 4) != 0 || index_offset_ > trailer ||
        trailer - index_offset_ < v2_index_fixed_bytes + 4)
      throw Corrupt("clip file trailer damaged");
    trailer_read_ = true;
  }
  // The version, the plane count and the first group come from the header, so the index waits for
  // it even when its own bytes are held.
  if (!has_header()) return false;
  const Held_Bytes index = bytes_.from(index_offset_);
  const uint64_t index_bytes = trailer - index_offset_;
  if (index.size < index_bytes) return false;
  const unsigned char *at = index.data;
  if (std::memcmp(at, index_marker, 4) != 0) throw Corrupt("clip end index damaged (marker)");
  // The checksum covers all of the index but its own last 4 bytes, and is compared before the
  // counts and offsets are used.
  if (Crc32(at, static_cast<size_t>(index_bytes) - 4) != Take(at + index_bytes - 4, 4))
    throw Corrupt("clip end index damaged (checksum mismatch)");
  const uint64_t groups = Take(at + 4, 4), total_frames = Take(at + 8, 4), flags = Take(at + 12, 1);
  if (groups == 0) throw Corrupt("clip file holds no group");
  if ((flags & ~uint64_t{v2_open_end_flag}) != 0)
    throw Clip_Failure(LG_ERROR_UNSUPPORTED, "clip file uses features this version lacks");
  clip_.total_frames = static_cast<uint32_t>(total_frames);
  clip_.open_end = (flags & v2_open_end_flag) != 0;
  // clip_groups works on clip_ itself, so the total must be stored before this test. An open-ended
  // clip has to stop on a full group of 16 frames.
  if (clip_.clip_groups() != uint64_t{clip_.first_group} + groups || (clip_.open_end && total_frames % 16 != 0))
    throw Corrupt("clip end index damaged (frame count)");
  if (limits_.max_frames != 0 && total_frames > limits_.max_frames)
    throw Over_Limit("declares " + std::to_string(total_frames) + " frames, above the limit of " +
                     std::to_string(limits_.max_frames));
  const uint64_t header_end = header_fed_;
  const int planes = clip_.format.planes();
  std::vector<Record_Place> places;
  if (clip_.version == 3) {
    places = Read_Index_Entries(at, index_bytes);
    // Read_Index_Entries makes the offsets by adding sizes up, so checking both ends is enough:
    // the first record may not begin inside the header, and the last must end where the index
    // begins.
    if (places.size() != groups || places[0].offset < header_end ||
        places.back().offset + places.back().head_bytes + places.back().layer_bytes != index_offset_)
      throw Corrupt("clip end index damaged (group sizes)");
    for (const Record_Place &p : places)
      if (p.head_bytes < V3_Record_Fixed_Bytes(planes) + 4 || p.first_layer == 0)
        throw Corrupt("clip end index damaged (group sizes)");
  } else {
    if (index_bytes != v2_index_fixed_bytes + 8 * groups + 4) throw Corrupt("clip end index damaged (group count)");
    // after is the lowest offset the next record may have: past the header at first, then past the
    // previous record's own header. The stream sizes are compared later, in parse_heads.
    uint64_t after = header_end;
    for (uint64_t g = 0; g < groups; ++g) {
      Record_Place p;
      p.offset = Take(at + v2_index_fixed_bytes + 8 * g, 8);
      p.head_bytes = V2_Record_Header_Bytes(planes);
      if (p.offset < after || p.offset > index_offset_ || index_offset_ - p.offset < p.head_bytes)
        throw Corrupt("clip end index damaged (group offsets)");
      after = p.offset + p.head_bytes;
      places.push_back(p);
    }
  }
  for (uint64_t g = 0; g < groups; ++g) {
    const Record_Place &p = places[g];
    Group_Entry e;
    e.number = clip_.first_group + static_cast<uint32_t>(g);
    e.frames = clip_.frames_in_group(e.number);
    // The entry is a placeholder made from the index; parse_heads replaces it when the record's
    // own fields arrive.
    e.head_read = false;
    e.head_bytes = p.head_bytes;
    e.offset = p.offset + p.head_bytes;
    if (clip_.version == 3) {
      e.in_layers = true;
      e.rate = p.rate;
      e.layer_bytes = p.layer_bytes;
      e.indexed_first_layer = p.first_layer;
    }
    record_offsets_.push_back(p.offset);
    groups_.push_back(std::move(e));
  }
  indexed_ = true;
  return true;
}

// In version 2 the index holds offsets without sizes, so a record's end is known before its head
// is read only from what follows it.
uint64_t Range_Reader::record_end(size_t group) const {
  if (clip_.version == 1) return groups_[group].offset + groups_[group].stream_bytes();
  if (clip_.version == 3) return groups_[group].offset + groups_[group].layer_bytes;
  return group + 1 < groups_.size() ? record_offsets_[group + 1] : index_offset_;
}

uint64_t Range_Reader::head_bytes(size_t group) const { return groups_[group].head_bytes; }

void Range_Reader::parse_heads() {
  for (size_t g = 0; g < groups_.size(); ++g) {
    Group_Entry &e = groups_[g];
    if (!e.head_read) {
      const Held_Bytes h = bytes_.from(e.record_offset());
      // A group without its bytes is skipped, not waited for, since later records may arrive
      // first.
      if (h.size < e.head_bytes) continue;
      // Read into a separate entry, so that the index's values are still there to compare with.
      Group_Entry read;
      const std::string name = Group_Name(e.number);
      const uint64_t head = Read_Record_Head(clip_, h.data, h.size, e.record_offset(), e.number, &read);
      // A result of 0 also lands here: the index's head size is held in full, so a layer table
      // that wants still more bytes contradicts it.
      if (head != e.head_bytes) throw Corrupt(name + " damaged (its fields disagree with the index)");
      if (read.frames != e.frames) throw Corrupt(name + " damaged (frames or planes)");
      if (read.layered()) {
        // The rates are compared by their bits, which makes the match exact.
        if (read.layer_bytes != e.layer_bytes || read.first_layer() != e.first_layer() ||
            Float_Bits(read.rate) != Float_Bits(e.rate))
          throw Corrupt(name + " damaged (its layer table disagrees with the index)");
      } else if (read.offset + read.stream_bytes() != record_end(g)) {
        throw Corrupt(name + " damaged (its stream sizes disagree with the index)");
      }
      e = std::move(read);
    }
    if (!e.checked) {
      const Held_Bytes h = held(g);
      Check_Group_Bytes(&e, h.data, h.size);
    }
  }
}

void Range_Reader::parse() {
  const bool header = parse_header();
  // The trailer is read as soon as the file's first bytes say its version has one.
  const Held_Bytes start = bytes_.from(0);
  // Without the index no record can be located, so versions 2 and 3 stop here until it is read.
  // Version 1 got its groups from the header.
  if (start.size >= 8 && Take(start.data + 6, 2) != 1 && !parse_index()) return;
  if (header) parse_heads();
}

bool Range_Reader::intact() const {
  if (!indexed_) return false;
  // A group whose bytes have not all been checked counts as not intact, just as a damaged one
  // does.
  for (const Group_Entry &e : groups_)
    if (!e.checked || e.damaged) return false;
  return true;
}

Held_Bytes Range_Reader::held(size_t group) const {
  const Group_Entry &e = groups_[group];
  if (!e.head_read) return {};
  Held_Bytes h = bytes_.from(e.offset);
  // The run may go on into the next record, so its length is cut to this group's streams.
  h.size = std::min(h.size, e.stream_bytes());
  return h;
}

uint64_t Range_Reader::record_held(size_t group) const {
  const uint64_t start = groups_[group].record_offset();
  return std::min(bytes_.from(start).size, record_end(group) - start);
}

std::vector<Byte_Range> Range_Reader::prerequisites() const {
  std::vector<Byte_Range> need;
  // 0 stands for a version not yet known, which the tests below treat like version 2 or 3.
  const uint64_t version = bytes_.from(0).size >= 8 ? Take(bytes_.from(0).data + 6, 2) : 0;
  // The trailer, asked for with the header's first bytes (a version 1 file does not need it).
  if (version != 1 && !trailer_read_ && file_size_ >= v2_trailer_bytes) {
    const auto gaps = bytes_.missing(file_size_ - v2_trailer_bytes, file_size_);
    need.insert(need.end(), gaps.begin(), gaps.end());
  }
  if (!header_.has_header()) {
    const auto gaps = bytes_.missing(0, Header_Wanted(bytes_.from(0), file_size_));
    need.insert(need.end(), gaps.begin(), gaps.end());
  }
  // Where the index begins is known only from the trailer, so its range is asked for in a later
  // round.
  if (version != 1 && trailer_read_ && !indexed_) {
    const auto gaps = bytes_.missing(index_offset_, file_size_ - v2_trailer_bytes);
    need.insert(need.end(), gaps.begin(), gaps.end());
  }
  return Merged(need);
}

// Meant to be called in rounds: fetch the ranges, feed them, ask again, until the list is empty.
// Groups are listed only when nothing is missing from the header, trailer or index.
std::vector<Byte_Range> Range_Reader::plan(uint32_t first, uint32_t count,
                                           const std::function<uint64_t(size_t)> &layer_bytes) const {
  if (failure_status_ != LG_OK) throw Clip_Failure(failure_status_, failure_);
  std::vector<Byte_Range> need = prerequisites();
  if (!need.empty()) return need;
  if (first > groups_.size() || count > groups_.size() - first)
    throw Invalid("groups " + std::to_string(first) + " to " + std::to_string(uint64_t{first} + count - 1) +
                  " are not all in this file (it holds " + std::to_string(groups_.size()) + ")");
  for (size_t g = first; g < uint64_t{first} + count; ++g) {
    const Group_Entry &e = groups_[g];
    const uint64_t start = e.record_offset();
    // e.offset lies past the record's head, so a version 3 range covers the head and the first
    // layer_bytes(g) bytes of its layers.
    const uint64_t end = clip_.version == 3 ? e.offset + layer_bytes(g) : record_end(g);
    const auto gaps = bytes_.missing(start, end);
    need.insert(need.end(), gaps.begin(), gaps.end());
  }
  return Merged(need);
}

// Versions 1 and 2 have no layers to stop at, so the rate is ignored and the whole stream counts.
uint64_t Range_Reader::layer_bytes_at(size_t group, float rate) const {
  const Group_Entry &e = groups_[group];
  if (clip_.version != 3) return record_end(group) - e.offset;
  return Layer_Bytes_At(clip_.format, e.frames, Size_Of(e), rate);
}

uint64_t Range_Reader::layer_bytes_within(size_t group, uint64_t budget) const {
  const Group_Entry &e = groups_[group];
  if (clip_.version != 3) return record_end(group) - e.offset;
  return Layer_Bytes_Within(Size_Of(e), budget);
}

uint64_t Range_Reader::record_bytes_at(size_t group, float rate) const {
  return head_bytes(group) + layer_bytes_at(group, rate);
}

} // namespace lossy_gray::detail::lg_clip
