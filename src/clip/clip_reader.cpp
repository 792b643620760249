// The clip file read as its bytes arrive, any version.
#include "clip_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "clip_failure.h"
#include "clip_file_layout.h"
#include "clip_layout.h"
#include "crc32.h"
#include "little_endian.h"

namespace lossy_gray::detail::lg_clip {

namespace {

// Parses a clip file of version 1, 2 or 3 from bytes appended in order. feed adds them to one
// buffer, and parse steps through stages (header, streams or records, end index, done), moving
// pos_ on as parts are read. Groups collect in groups_, and check_groups follows with their stream
// checksums. A damaged stream only marks its Group_Entry, while damaged fields fail the reader for
// good. end reports a file cut short or damaged groups, and Parse_Clip runs the whole sequence
// over a buffer. Range_Reader shares the functions that read record heads and index entries and
// check group bytes.
bool Valid_Rate(float rate) { return rate >= 0.0f && rate <= max_rate; }

// The format fields both versions hold at offsets 8 to 24, in the same form.
void Read_Common_Fields(Field_Reader &r, Clip_File *clip, uint32_t *chroma, uint64_t *flags) {
  // The order of the takes is the file's layout: width at 8, height at 10, depth at 12, chroma at
  // 13, smoothing at 14, flags at 15, then the two frame rate fields. Chroma is handed back as a
  // plain number because check_format tests its range before casting it.
  clip->format.width = static_cast<int>(r.take(2));
  clip->format.height = static_cast<int>(r.take(2));
  clip->format.depth = static_cast<int>(r.take(1));
  *chroma = static_cast<uint32_t>(r.take(1));
  clip->smoothing = static_cast<int>(r.take(1));
  *flags = r.take(1);
  clip->format.rate_num = static_cast<uint32_t>(r.take(4));
  clip->format.rate_den = static_cast<uint32_t>(r.take(4));
}

// Messages count groups from 1, so number 0 is named "group 1".
std::string Group_Name(uint32_t number) { return "group " + std::to_string(number + 1); }

} // namespace

// Builds one message for all damaged groups, or an empty string when there are none. Damaged
// numbers 1, 3 and 4 without layers give "groups 2, 4 and 5 damaged (checksum mismatch)".
std::string Damaged_Groups(const std::vector<Group_Entry> &groups) {
  std::vector<const Group_Entry *> damaged;
  for (const Group_Entry &e : groups)
    if (e.damaged) damaged.push_back(&e);
  if (damaged.empty()) return "";
  if (damaged.size() == 1) return Group_Name(damaged[0]->number) + " damaged (" + damaged[0]->damage() + ")";
  // Several: one list of groups, and (version 3) the layer of each.
  auto list = [&](const std::function<std::string(const Group_Entry &)> &item) {
    std::string text;
    for (size_t i = 0; i < damaged.size(); ++i)
      text += (i == 0 ? "" : i + 1 == damaged.size() ? " and " : ", ") + item(*damaged[i]);
    return text;
  };
  const std::string names = list([](const Group_Entry &e) { return std::to_string(e.number + 1); });
  if (std::none_of(damaged.begin(), damaged.end(), [](const Group_Entry *e) { return e->layers.size() > 1; }))
    return "groups " + names + " damaged (checksum mismatch)";
  // Both lists run over the same groups in the same order, so the nth layer belongs to the nth
  // group named.
  return "groups " + names + " damaged (checksum mismatch in layers " +
         list([](const Group_Entry &e) { return std::to_string(e.damaged_layer + 1); }) + ")";
}

// The version 3 index stores one offset, at byte 16, and then sizes; each later record's offset is
// the running sum. From offset 100, a head of 40 and layers of 60 bytes put the second record at
// 200. Both callers verify the index checksum first.
std::vector<Record_Place> Read_Index_Entries(const unsigned char *index, uint64_t index_bytes) {
  const uint64_t groups = Take(index + 4, 4);
  std::vector<Record_Place> places;
  // end stops short of the 4 checksum bytes, so no entry can be read out of them.
  const unsigned char *t = index + v3_index_fixed_bytes, *end = index + index_bytes - 4;
  uint64_t offset = Take(index + 16, 8);
  for (uint64_t g = 0; g < groups; ++g) {
    Record_Place p;
    p.offset = offset;
    // The order of these pointers is the order of the varints in the file.
    uint64_t *fields[3] = {&p.head_bytes, &p.first_layer, &p.layer_bytes};
    for (uint64_t *field : fields)
      if (Take_Varint(&t, end, field) != Varint_Read::done) throw Corrupt("clip end index damaged (group sizes)");
    if (end - t < 4) throw Corrupt("clip end index damaged (group sizes)");
    p.rate = Bits_Float(Take(t, 4));
    t += 4;
    // No file holds records this large: the offsets stay far within 64 bits.
    constexpr uint64_t most = uint64_t{1} << 40;
    // offset is tested before the sizes are added to it, so the sum cannot wrap around.
    if (p.head_bytes > most || p.layer_bytes > most || p.first_layer > p.layer_bytes || offset > (uint64_t{1} << 62))
      throw Corrupt("clip end index damaged (group sizes)");
    offset += p.head_bytes + p.layer_bytes;
    places.push_back(p);
  }
  // Bytes left over after the last entry mean that the group count and the entries disagree.
  if (t != end) throw Corrupt("clip end index damaged (group sizes)");
  return places;
}

// Adds up the streams that lie before the plane: sizes 10, 4 and 4 put plane 2 at 14.
uint64_t Group_Entry::plane_offset(size_t plane) const {
  uint64_t n = 0;
  for (size_t p = 0; p < plane; ++p) n += sizes[p];
  return n;
}

// With layers the record's own byte count is used, because a record may hold less than the planes'
// full streams.
uint64_t Group_Entry::stream_bytes() const {
  if (layered()) return layer_bytes;
  uint64_t n = 0;
  for (uint32_t s : sizes) n += s;
  return n;
}

// Until the record's head is read the layer table is empty, and the value from the index stands in
// for it.
uint64_t Group_Entry::first_layer() const {
  if (layers.empty()) return indexed_first_layer;
  uint64_t n = 0;
  for (uint64_t s : layers[0]) n += s;
  // A record can end inside its first layer: a table entry of 50 bytes with 30 bytes in the record
  // gives 30.
  return std::min(n, layer_bytes);
}

std::string Group_Entry::damage() const {
  // A record of one layer is named as one of version 2 is.
  return layers.size() > 1 ? "layer " + std::to_string(damaged_layer + 1) + " checksum mismatch" : "checksum mismatch";
}

Layered_Size Size_Of(const Group_Entry &e) {
  Layered_Size s;
  s.group_rate = e.rate;
  s.first_layer = e.first_layer();
  s.layer_bytes = e.layer_bytes;
  return s;
}

namespace {

// A version 3 record's fields after its marker; 0 while they are not all there.
uint64_t Read_Layered_Head(const Clip_File &clip, const unsigned char *at, uint64_t available, const std::string &name,
                           Group_Entry *e) {
  const int planes = clip.format.planes();
  const size_t fixed = V3_Record_Fixed_Bytes(planes);
  if (available < fixed) return 0;
  // Starts past the 4-byte marker, which Read_Record_Head has already compared.
  Field_Reader r(at + 4);
  e->number = static_cast<uint32_t>(r.take(4));
  e->frames = static_cast<int>(r.take(1));
  // Held back until the checksum below has matched; the table is read with the plane count from
  // the clip's header.
  const uint64_t record_planes = r.take(1);
  const uint64_t layers = r.take(2);
  e->rate = Bits_Float(r.take(4));
  for (int p = 0; p < planes; ++p) {
    e->plane_rates.push_back(Bits_Float(r.take(4)));
    e->sizes.push_back(static_cast<uint32_t>(r.take(4)));
  }
  e->layer_bytes = r.take(8);
  e->in_layers = true;
  // The table's length is known only by reading it; its layer count is bounded before anything waits on it.
  if (layers == 0 || layers > v3_max_layers) throw Corrupt(name + " damaged (layer count)");
  const unsigned char *t = at + fixed, *end = at + available;
  for (uint64_t k = 0; k < layers; ++k) {
    std::vector<uint64_t> layer;
    for (int p = 0; p < planes; ++p) {
      uint64_t v = 0;
      const Varint_Read read = Take_Varint(&t, end, &v);
      // Nothing is resumed from the half-filled entry: Read_Record_Head begins with a fresh one on
      // each call.
      if (read == Varint_Read::more) return 0;
      if (read == Varint_Read::bad) throw Corrupt(name + " damaged (layer table)");
      layer.push_back(v);
    }
    if (end - t < 4) return 0;
    e->layer_crcs.push_back(static_cast<uint32_t>(Take(t, 4)));
    t += 4;
    e->layers.push_back(std::move(layer));
  }
  if (end - t < 4) return 0;
  // The head ends with the 4 checksum bytes that follow the table.
  const uint64_t head = static_cast<uint64_t>(t - at) + 4;
  if (Crc32(at, static_cast<size_t>(head) - 4) != Take(t, 4)) throw Corrupt(name + " damaged (record checksum mismatch)");
  if (record_planes != static_cast<uint64_t>(planes)) throw Corrupt(name + " damaged (frames or planes)");
  // The table against the stream sizes: no plane given more than its stream, no layer empty or too
  // large, and the bytes held ending in the last layer.
  std::vector<uint64_t> columns(static_cast<size_t>(planes), 0);
  // before_last ends up as the sum of all layers but the last, and total as the sum of them all.
  uint64_t before_last = 0, total = 0;
  for (const std::vector<uint64_t> &layer : e->layers) {
    uint64_t size = 0;
    for (size_t p = 0; p < layer.size(); ++p) {
      size += layer[p];
      columns[p] += layer[p];
      // layer[p] is also tested by itself, because a huge value could wrap the column's sum back
      // to a small number.
      if (layer[p] > e->sizes[p] || columns[p] > e->sizes[p])
        throw Corrupt(name + " damaged (layer table disagrees with the stream sizes)");
    }
    if (size == 0 || size >= v3_layer_limit) throw Corrupt(name + " damaged (layer table: layer size)");
    before_last = total;
    total += size;
  }
  // The record must reach into its last layer. Layers of 30, 40 and 50 bytes give before_last 70
  // and total 120, so 71 to 120 bytes are accepted.
  if (e->layer_bytes <= before_last || e->layer_bytes > total)
    throw Corrupt(name + " damaged (layer table disagrees with the record's size)");
  return head;
}

} // namespace

// Returns the size of the record's head, or 0 while bytes are missing; *e is written only after
// every check has passed. Messages use expected, since the record's own number may be the damaged
// field.
uint64_t Read_Record_Head(const Clip_File &clip, const unsigned char *at, uint64_t available, uint64_t record_offset,
                          uint32_t expected, Group_Entry *e) {
  const std::string name = Group_Name(expected);
  const bool layered = clip.version == 3;
  // Compares as many marker bytes as there are, so a wrong marker is refused before the whole head
  // has arrived.
  if (std::memcmp(at, layered ? layered_marker : group_marker, static_cast<size_t>(std::min<uint64_t>(available, 4))) != 0)
    throw Corrupt(name + " damaged (record marker)");
  const int planes = clip.format.planes();
  Group_Entry entry;
  uint64_t head = 0;
  if (layered) {
    head = Read_Layered_Head(clip, at, available, name, &entry);
    if (head == 0) return 0;
  } else {
    head = V2_Record_Header_Bytes(planes);
    if (available < head) return 0;
    // A version 2 head has a fixed size, so its checksum can be compared before any field is
    // taken.
    if (Crc32(at, static_cast<size_t>(head) - 4) != Take(at + head - 4, 4))
      throw Corrupt(name + " damaged (record checksum mismatch)");
    Field_Reader r(at + 4);
    entry.number = static_cast<uint32_t>(r.take(4));
    entry.frames = static_cast<int>(r.take(1));
    const uint64_t record_planes = r.take(1);
    // A version 3 record keeps its layer count in these two bytes; here they are passed over to
    // keep the later fields in step.
    r.take(2);
    entry.rate = Bits_Float(r.take(4));
    if (record_planes != static_cast<uint64_t>(planes)) throw Corrupt(name + " damaged (frames or planes)");
    for (int p = 0; p < planes; ++p) {
      entry.plane_rates.push_back(Bits_Float(r.take(4)));
      entry.sizes.push_back(static_cast<uint32_t>(r.take(4)));
    }
    // This one covers the streams and is kept for Check_Group_Bytes; the head's own checksum comes
    // after it.
    entry.crc = static_cast<uint32_t>(r.take(4));
  }
  if (entry.number != expected) throw Corrupt(name + " damaged (group number)");
  // A short group passes here; that it must be the last one is enforced by parse_v2_record when
  // another follows.
  if (entry.frames < 1 || entry.frames > 16) throw Corrupt(name + " damaged (frames or planes)");
  if (!Valid_Rate(entry.rate)) throw Corrupt(name + " damaged (rate)");
  for (float r : entry.plane_rates)
    if (!Valid_Rate(r)) throw Corrupt(name + " damaged (rate)");
  entry.head_bytes = head;
  // From here on offset means the first stream byte, not the start of the record.
  entry.offset = record_offset + head;
  *e = std::move(entry);
  return head;
}

// Compares whatever checksums the held bytes now cover and can be called again as more arrive. For
// layers it goes on from layers_checked; once checked is set it returns at once. A mismatch is
// marked in the entry, not thrown.
void Check_Group_Bytes(Group_Entry *e, const unsigned char *data, uint64_t held) {
  if (e->checked) return;
  if (!e->layered()) {
    // One checksum covers all streams of such a group, so nothing can be said before the last byte
    // is there.
    if (held < e->stream_bytes()) return;
    e->checked = true;
    e->damaged = Crc32(data, static_cast<size_t>(e->stream_bytes())) != e->crc;
    return;
  }
  // start is where the first unchecked layer begins, added up again from the layers already
  // passed.
  uint64_t start = 0;
  for (size_t k = 0; k < e->layers_checked; ++k)
    for (uint64_t s : e->layers[k]) start += s;
  for (; e->layers_checked < e->layers.size() && !e->damaged; ++e->layers_checked) {
    uint64_t size = 0;
    for (uint64_t s : e->layers[e->layers_checked]) size += s;
    // The last layer may be cut, and its checksum then covers just the bytes in the record: a
    // layer of 50 bytes starting at 100 in a record of 120 is checked over 20.
    const uint64_t present = std::min(size, e->layer_bytes - start);
    if (start + present > held) return;
    // The first bad layer ends the check; the layers after it are not compared, and damaged_layer,
    // counted from 0, names it.
    if (Crc32(data + start, static_cast<size_t>(present)) != e->layer_crcs[e->layers_checked]) {
      e->damaged = true;
      e->damaged_layer = e->layers_checked;
      e->checked = true;
      return;
    }
    start += present;
  }
  e->checked = true;
}

// Keeps the message and status before throwing, so that later calls of feed and end repeat the
// same failure.
void Clip_Reader::fail(const Clip_Failure &failure) {
  failure_ = failure.what();
  failure_status_ = failure.status();
  throw failure;
}

// A header already read is tested against the new limits at once. A breach is thrown but not kept,
// so feeding can go on.
void Clip_Reader::set_limits(const Clip_Limits &limits) {
  limits_ = limits;
  if (has_header()) check_format(static_cast<uint32_t>(clip_.format.chroma));
  if (has_header() && limits.max_frames != 0 && clip_.total_frames > limits.max_frames)
    throw Over_Limit("declares " + std::to_string(clip_.total_frames) + " frames, above the limit of " +
                     std::to_string(limits.max_frames));
}

void Clip_Reader::feed(const unsigned char *data, size_t size) {
  if (failure_status_ != LG_OK) throw Clip_Failure(failure_status_, failure_);
  // Appending may move the buffer, so pointers obtained from held or data must be fetched again
  // after a feed.
  bytes_.append(reinterpret_cast<const char *>(data), size);
  try {
    parse();
  } catch (const Clip_Failure &f) {
    fail(f);
  }
}

// Repeats until a stage reports no progress. A stage that returns true has moved pos_ or changed
// stage_, so the loop comes to an end, and check_groups runs after each pass to cover streams that
// arrive in pieces.
void Clip_Reader::parse() {
  for (bool progressed = true; progressed;) {
    switch (stage_) {
    case Stage::header: {
      // Compares only the bytes present, so a file of another kind is refused from its first wrong
      // byte.
      const size_t n = std::min(bytes_.size(), sizeof clip_magic);
      if (std::memcmp(bytes_.data(), clip_magic, n) != 0) throw Corrupt("not a clip file");
      if (bytes_.size() < 8) return;
      const uint64_t version = Take(at(6), 2);
      if (version < 1 || version > 3)
        throw Clip_Failure(LG_ERROR_UNSUPPORTED, "clip file version " + std::to_string(version) +
                                                     " is not supported (this library reads versions 1 to 3)");
      clip_.version = static_cast<int>(version);
      progressed = version == 1 ? parse_v1_header() : parse_v2_header();
      break;
    }
    case Stage::v1_streams: {
      const Group_Entry &last = groups_.back();
      // The index has already placed every group, so the stage only waits for the end of the last
      // stream.
      const uint64_t end = last.offset + last.stream_bytes();
      progressed = end <= bytes_.size();
      if (progressed) {
        stage_ = Stage::done;
        // Marks where the file has to end; the done stage refuses anything beyond it.
        pos_ = end;
      }
      break;
    }
    case Stage::v2_records: progressed = parse_v2_record(); break;
    case Stage::v2_end: progressed = parse_v2_end(); break;
    case Stage::done:
      if (bytes_.size() > pos_)
        throw Corrupt(clip_.version == 1 ? "clip file has bytes after its last group" : "clip file has bytes after its end");
      progressed = false;
      break;
    }
    check_groups();
  }
}

// Called after the header's checksum has matched, and again by set_limits. The chroma number is
// tested before the cast, so clip_ never holds a layout outside the enum.
void Clip_Reader::check_format(uint32_t chroma) {
  if (chroma > static_cast<uint32_t>(Chroma::c444)) throw Corrupt("clip header damaged (chroma layout)");
  clip_.format.chroma = static_cast<Chroma>(chroma);
  const std::string problem = Format_Problem(clip_.format);
  if (!problem.empty()) throw Corrupt(problem);
  if (clip_.smoothing > 7) throw Corrupt("clip header damaged (smoothing)");
  // The limits are held against each plane by itself, not against the sum of the planes.
  for (int p = 0; p < clip_.format.planes(); ++p) {
    const uint64_t samples = Coded_Samples(clip_.format, p);
    if (limits_.max_samples != 0 && samples > limits_.max_samples)
      throw Over_Limit("declares " + std::to_string(samples) + " samples per group, above the limit of " +
                       std::to_string(limits_.max_samples));
    if (limits_.max_memory != 0 && samples * working_bytes_per_sample > limits_.max_memory)
      throw Over_Limit("needs about " + std::to_string(samples * working_bytes_per_sample) +
                       " bytes of memory per group, above the limit of " + std::to_string(limits_.max_memory));
  }
}

void Clip_Reader::add_group(Group_Entry entry) {
  // Counted from the start of the whole clip, not of this file: a group numbered 4 with 16 frames
  // means 80 frames, even if it is the first one here.
  const uint64_t frames = uint64_t{entry.number} * 16 + static_cast<uint64_t>(entry.frames);
  if (limits_.max_frames != 0 && frames > limits_.max_frames)
    throw Over_Limit("declares " + std::to_string(frames) + " frames or more, above the limit of " +
                     std::to_string(limits_.max_frames));
  groups_.push_back(std::move(entry));
}

bool Clip_Reader::parse_v1_header() {
  if (bytes_.size() < v1_header_bytes) return false;
  // r is used again below for the index entries, which directly follow the fixed fields, so each
  // field must be taken exactly once and in order.
  Field_Reader r(at(8));
  uint32_t chroma;
  uint64_t flags;
  Read_Common_Fields(r, &clip_, &chroma, &flags);
  clip_.total_frames = static_cast<uint32_t>(r.take(4));
  clip_.first_group = static_cast<uint32_t>(r.take(4));
  const uint32_t groups = static_cast<uint32_t>(r.take(4));
  clip_.rate = Bits_Float(r.take(4));
  // check_format tests this too, but only after the checksum; the plane count is needed earlier,
  // to size the index.
  if (chroma > static_cast<uint32_t>(Chroma::c444)) throw Corrupt("clip header damaged (chroma layout)");
  const int planes = chroma == 0 ? 1 : 3;
  // The index must lie within the bytes before anything is sized by it.
  const uint64_t index_end = v1_header_bytes + uint64_t{groups} * V1_Index_Entry_Bytes(planes) + 4;
  if (index_end > bytes_.size()) return false;
  if (Crc32(data(), static_cast<size_t>(index_end) - 4) != Take(at(index_end - 4), 4))
    throw Corrupt("clip header or index damaged (checksum mismatch)");
  check_format(chroma);
  if ((flags & ~uint64_t{v1_open_end_flag}) != 0)
    throw Clip_Failure(LG_ERROR_UNSUPPORTED, "clip file uses features this version lacks");
  clip_.open_end = (flags & v1_open_end_flag) != 0;
  // An open-ended clip must consist of full groups and this file must reach its last one. Other
  // files may hold any range of groups within the clip, as the next test allows.
  if (clip_.open_end && (clip_.total_frames % 16 != 0 || uint64_t{clip_.first_group} + groups != clip_.clip_groups()))
    throw Corrupt("clip header damaged (open end)");
  if (groups == 0 || uint64_t{clip_.first_group} + groups > clip_.clip_groups())
    throw Corrupt("clip header damaged (group range)");
  if (limits_.max_frames != 0 && clip_.total_frames > limits_.max_frames)
    throw Over_Limit("declares " + std::to_string(clip_.total_frames) + " frames, above the limit of " +
                     std::to_string(limits_.max_frames));
  // The streams follow the index without gaps, in group order, so each offset is the sum of the
  // sizes before it.
  uint64_t offset = index_end;
  for (uint32_t g = 0; g < groups; ++g) {
    Group_Entry e;
    e.number = clip_.first_group + g;
    e.frames = clip_.frames_in_group(e.number);
    e.rate = Bits_Float(r.take(4));
    if (!Valid_Rate(e.rate)) throw Corrupt(Group_Name(e.number) + " damaged (rate)");
    for (int p = 0; p < planes; ++p) {
      e.sizes.push_back(static_cast<uint32_t>(r.take(4)));
      // Version 1 stores no rates for the planes; they are worked out from the group's rate.
      e.plane_rates.push_back(Plane_Rate(clip_.format, p, e.frames, e.rate));
    }
    e.crc = static_cast<uint32_t>(r.take(4));
    e.offset = offset;
    offset += e.stream_bytes();
    groups_.push_back(std::move(e));
  }
  pos_ = index_end;
  stage_ = Stage::v1_streams;
  return true;
}

// Runs again from the start of the header on each feed until all of it is there. Fields taken too
// early are simply overwritten, and apart from the metadata size none is acted on before the
// checksum matches.
bool Clip_Reader::parse_v2_header() {
  if (bytes_.size() < v2_fixed_header_bytes) return false;
  Field_Reader r(at(8));
  uint32_t chroma;
  uint64_t flags;
  Read_Common_Fields(r, &clip_, &chroma, &flags);
  clip_.first_group = static_cast<uint32_t>(r.take(4));
  clip_.rate = Bits_Float(r.take(4));
  const uint64_t metadata_bytes = r.take(4);
  // Bounded before the wait below, or a damaged size could keep the reader waiting for bytes that
  // never come.
  if (metadata_bytes > v2_max_metadata_bytes) throw Corrupt("clip header damaged (metadata size)");
  const uint64_t header_end = v2_fixed_header_bytes + metadata_bytes + 4;
  if (header_end > bytes_.size()) return false;
  if (Crc32(data(), static_cast<size_t>(header_end) - 4) != Take(at(header_end - 4), 4))
    throw Corrupt("clip header damaged (checksum mismatch)");
  check_format(chroma);
  // Tested after the checksum, so a set bit means a newer feature rather than damage.
  if (flags != 0) throw Clip_Failure(LG_ERROR_UNSUPPORTED, "clip file uses features this version lacks");
  if (!Valid_Rate(clip_.rate)) throw Corrupt("clip header damaged (rate)");
  // The metadata block: a count, then pairs of a key (1-byte length) and a value (2-byte length).
  const unsigned char *m = at(v2_fixed_header_bytes), *m_end = m + metadata_bytes;
  if (metadata_bytes < 2) throw Corrupt("clip header damaged (metadata)");
  const uint64_t pairs = Take(m, 2);
  m += 2;
  for (uint64_t i = 0; i < pairs; ++i) {
    // A pair needs its key length byte, the key and the 2-byte value length: a key of 5 bytes
    // needs 8 bytes left. The value itself is tested once its length is known.
    if (m_end - m < 1 || m_end - m - 1 < static_cast<long>(m[0]) + 2) throw Corrupt("clip header damaged (metadata)");
    const size_t key_bytes = m[0];
    std::string key(reinterpret_cast<const char *>(m + 1), key_bytes);
    m += 1 + key_bytes;
    const size_t value_bytes = static_cast<size_t>(Take(m, 2));
    if (static_cast<size_t>(m_end - m - 2) < value_bytes) throw Corrupt("clip header damaged (metadata)");
    clip_.metadata.emplace_back(std::move(key), std::string(reinterpret_cast<const char *>(m + 2), value_bytes));
    m += 2 + value_bytes;
  }
  // The pairs must fill the block exactly; bytes left over count as damage.
  if (m != m_end) throw Corrupt("clip header damaged (metadata)");
  pos_ = header_end;
  stage_ = Stage::v2_records;
  return true;
}

bool Clip_Reader::parse_v2_record() {
  if (!have(4)) return false;
  // Records and the end index both begin with a 4-byte marker, and this one tells that no record
  // follows.
  if (std::memcmp(at(pos_), index_marker, 4) == 0) {
    stage_ = Stage::v2_end;
    return true;
  }
  const uint32_t expected = groups_.empty() ? clip_.first_group : groups_.back().number + 1;
  Group_Entry e;
  // pos_ has not moved, so the next feed reads this record again from its marker.
  if (Read_Record_Head(clip_, at(pos_), bytes_.size() - pos_, pos_, expected, &e) == 0) return false;
  // Only the last group may be short, which can be judged only when another record turns up behind
  // it.
  if (!groups_.empty() && groups_.back().frames != 16)
    throw Corrupt(Group_Name(expected) + " follows a group shorter than 16 frames");
  // Moves past the streams even if they have not arrived; the next record then waits in have, and
  // check_groups picks up the stream bytes as they come.
  pos_ = e.offset + e.stream_bytes();
  // A running total from the latest group: number 2 with 5 frames gives 37. parse_v2_end compares
  // it with the total in the index.
  clip_.total_frames = static_cast<uint32_t>(uint64_t{e.number} * 16 + static_cast<uint64_t>(e.frames));
  add_group(std::move(e));
  return true;
}

// Checks the end index and trailer against the records already read. It returns false, with
// nothing changed, until both are there in full.
bool Clip_Reader::parse_v2_end() {
  if (!have(v2_index_fixed_bytes)) return false;
  Field_Reader r(at(pos_ + 4));
  const uint64_t groups = r.take(4);
  const uint64_t total_frames = r.take(4);
  const uint64_t flags = r.take(1);
  // Must match before the count is used to size the index.
  if (groups != groups_.size()) throw Corrupt("clip end index damaged (group count)");
  if (groups == 0) throw Corrupt("clip file holds no group");
  // Version 3's entries are varints: the index runs to the trailer, whose offset field points back here.
  uint64_t index_bytes = v2_index_fixed_bytes + 8 * groups + 4;
  if (clip_.version == 3) {
    if (!have(v3_index_fixed_bytes)) return false;
    const unsigned char *end = data() + bytes_.size();
    const unsigned char *t = at(pos_ + v3_index_fixed_bytes);
    // This pass only measures the entries and drops their values; Read_Index_Entries reads them
    // again once the checksum has matched.
    for (uint64_t g = 0; g < groups; ++g) {
      for (int field = 0; field < 3; ++field) {
        uint64_t v = 0;
        const Varint_Read read = Take_Varint(&t, end, &v);
        if (read == Varint_Read::more) return false;
        if (read == Varint_Read::bad) throw Corrupt("clip end index damaged (group sizes)");
      }
      if (end - t < 4) return false;
      t += 4;
    }
    // The last 4 bytes are the index's checksum.
    index_bytes = static_cast<uint64_t>(t - at(pos_)) + 4;
  }
  if (!have(index_bytes + v2_trailer_bytes)) return false;
  if (Crc32(at(pos_), static_cast<size_t>(index_bytes) - 4) != Take(at(pos_ + index_bytes - 4), 4))
    throw Corrupt("clip end index damaged (checksum mismatch)");
  if (clip_.version == 3) {
    const std::vector<Record_Place> places = Read_Index_Entries(at(pos_), index_bytes);
    for (uint64_t g = 0; g < groups; ++g) {
      const Group_Entry &e = groups_[g];
      const Record_Place &p = places[g];
      // The offset, sizes and rate must all repeat what the record itself said, the rate bit for
      // bit.
      if (p.offset != e.record_offset() || p.head_bytes != e.head_bytes || p.layer_bytes != e.layer_bytes ||
          p.first_layer != e.first_layer() || Float_Bits(p.rate) != Float_Bits(e.rate))
        throw Corrupt("clip end index damaged (group " + std::to_string(e.number + 1) + " disagrees with its record)");
    }
  } else {
    for (uint64_t g = 0; g < groups; ++g)
      if (Take(at(pos_ + v2_index_fixed_bytes + 8 * g), 8) != groups_[g].record_offset())
        throw Corrupt("clip end index damaged (group offsets)");
  }
  if ((flags & ~uint64_t{v2_open_end_flag}) != 0) throw Clip_Failure(LG_ERROR_UNSUPPORTED, "clip file uses features this version lacks");
  const bool open_end = (flags & v2_open_end_flag) != 0;
  // The total was built up record by record, and an open end requires the last group to be full.
  if (total_frames != clip_.total_frames || (open_end && groups_.back().frames != 16))
    throw Corrupt("clip end index damaged (frame count)");
  const unsigned char *trailer = at(pos_ + index_bytes);
  // The trailer's offset must lead back to this very index, because Range_Reader finds the index
  // through it.
  if (Take(trailer, 8) != pos_ || std::memcmp(trailer + 8, trailer_marker, 4) != 0)
    throw Corrupt("clip file trailer damaged");
  // Set only after every check, so clip_ does not report an open end from a damaged index.
  clip_.open_end = open_end;
  pos_ += index_bytes + v2_trailer_bytes;
  stage_ = Stage::done;
  return true;
}

// Bytes arrive in file order, so the first group that cannot be finished ends the pass, and
// unchecked_ keeps the place for the next feed.
void Clip_Reader::check_groups() {
  for (; unchecked_ < groups_.size(); ++unchecked_) {
    Group_Entry &e = groups_[unchecked_];
    const Held_Bytes h = held(unchecked_);
    Check_Group_Bytes(&e, h.data, h.size);
    if (!e.checked) return;
  }
}

Held_Bytes Clip_Reader::held(size_t i) const {
  const Group_Entry &e = groups_[i];
  // A group is listed as soon as its head is read, so its offset may lie past the buffer; an empty
  // range at the buffer's end is given then.
  if (bytes_.size() <= e.offset) return {data() + bytes_.size(), 0};
  // Cut to the group's own bytes, as the buffer may already hold the next record.
  return {at(e.offset), std::min<uint64_t>(e.stream_bytes(), bytes_.size() - e.offset)};
}

std::string Clip_Reader::cut_short_reason() const {
  if (stage_ == Stage::header) {
    // The version is set from the first 8 bytes, so with the fixed header also there it can only
    // be the index that is incomplete.
    if (clip_.version == 1 && bytes_.size() >= v1_header_bytes) return "clip file cut short in its index";
    return "clip file cut short in its header";
  }
  if (stage_ == Stage::v2_end) return "clip file cut short in its end index";
  for (const Group_Entry &e : groups_) {
    // Skips the groups that are complete; the first that is not is where the file breaks off.
    if (e.offset + e.stream_bytes() <= bytes_.size()) continue;
    if (!e.layered()) return "clip file cut short in " + Group_Name(e.number);
    // The layer the bytes end in.
    uint64_t end = e.offset;
    size_t k = 0;
    // With layers of 30, 40 and 50 bytes and 60 bytes held, end reaches 70 at k = 1, so layer 2 is
    // named. The last layer needs no test: it is what remains.
    for (; k + 1 < e.layers.size(); ++k) {
      for (uint64_t s : e.layers[k]) end += s;
      if (end > bytes_.size()) break;
    }
    return "clip file cut short in " + Group_Name(e.number) + " (layer " + std::to_string(k + 1) + ")";
  }
  const uint32_t next = groups_.empty() ? clip_.first_group : groups_.back().number + 1;
  // Bytes past the last complete group belong to a record whose head never became whole.
  if (have(1))
    return "clip file cut short in " + Group_Name(next) + (clip_.version == 3 ? " (its fields and layer table)" : "");
  if (groups_.empty()) return "clip file cut short before its first group";
  return "clip file cut short after " + Group_Name(groups_.back().number) + " (its end index is missing)";
}

// To be called after the last feed. A finished file passes unless groups are damaged; anything
// else is reported as cut short, or as damaged where the end of the file shows it.
void Clip_Reader::end() {
  if (failure_status_ != LG_OK) throw Clip_Failure(failure_status_, failure_);
  if (stage_ == Stage::done) {
    // Not kept as the reader's failure: the other groups still decode.
    const std::string damaged = Damaged_Groups(groups_);
    if (!damaged.empty()) throw Corrupt(damaged);
    return;
  }
  if (bytes_.size() < sizeof clip_magic) fail(Corrupt("not a clip file"));
  // A version 3 record's head is sized by its own table: one whose fields were damaged may seem to run
  // on when the file's end index is in fact there.
  if (stage_ == Stage::v2_records && clip_.version == 3 && have(1) && bytes_.size() >= pos_ + v2_trailer_bytes) {
    const unsigned char *trailer = data() + bytes_.size() - v2_trailer_bytes;
    const uint64_t index = Take(trailer, 8);
    if (std::memcmp(trailer + 8, trailer_marker, 4) == 0 && index > pos_ && index + 4 <= bytes_.size() &&
        std::memcmp(at(index), index_marker, 4) == 0) {
      const uint32_t next = groups_.empty() ? clip_.first_group : groups_.back().number + 1;
      // Reported as damage because the file's own end is already present, so more bytes could not
      // complete the record.
      fail(Corrupt(Group_Name(next) + " damaged (its fields and layer table run past its record)"));
    }
  }
  fail(Clip_Failure(LG_ERROR_NEED_MORE_DATA, cut_short_reason()));
}

bool Clip_Reader::intact() const {
  return finished() && std::none_of(groups_.begin(), groups_.end(), [](const Group_Entry &e) { return e.damaged; });
}

// Feeds the whole buffer at once, lets end refuse a file that is incomplete or damaged, then
// copies each group's streams out, so the result does not depend on data or on the reader.
Clip_File Parse_Clip(const unsigned char *data, size_t size, const Clip_Limits &limits) {
  Clip_Reader reader(limits);
  reader.feed(data, size);
  reader.end();
  Clip_File clip = reader.clip();
  for (const Group_Entry &e : reader.groups()) {
    if (e.damaged) throw Corrupt("group " + std::to_string(e.number + 1) + " damaged (" + e.damage() + ")");
    Clip_Group g;
    g.rate = e.rate;
    g.plane_rates = e.plane_rates;
    if (e.layered()) {
      g.layers = e.layers;
      // Layers hold a piece of each plane in turn; this puts the pieces back together as one
      // stream per plane.
      g.planes = Deinterleave_Layers(e.layers, reader.data() + e.offset, e.layer_bytes);
      // A plane shorter than its stated size means the record stops before the full streams do;
      // the full sizes are then kept beside the shortened planes.
      for (size_t p = 0; p < e.sizes.size(); ++p)
        if (g.planes[p].size() != e.sizes[p]) g.stream_sizes.assign(e.sizes.begin(), e.sizes.end());
    } else {
      // Without layers the planes' streams lie one after another, so at moves on by each size.
      uint64_t at = e.offset;
      for (uint32_t s : e.sizes) {
        g.planes.emplace_back(reinterpret_cast<const char *>(reader.data() + at), s);
        at += s;
      }
    }
    clip.groups.push_back(std::move(g));
  }
  return clip;
}

} // namespace lossy_gray::detail::lg_clip
