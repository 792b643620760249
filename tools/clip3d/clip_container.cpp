// Writing and checking clip files.
#include "clip_container.h"

#include <cstring>

#include "clip_error.h"
#include "crc32.h"
#include "group_layout.h"

namespace clip3d {

namespace {

// Turns a Clip_File into one byte string and back. Clip_Bytes appends header, index, checksum and
// streams through Put, and Parse_Clip takes the same fields in the same order through
// Field_Reader, so a change to one side needs the same change to the other. Parsing goes from the
// outside in: identity and version, then the extent and checksum of the index, then the meaning of
// the fields, and last the sizes and checksums of the groups. Any failure throws, so a caller
// never receives a partly filled clip.
const char magic[6] = {'C', 'L', 'I', 'P', '3', 'D'};
// Magic 6, version, width and height 2 each, four single-byte fields, then six 4-byte fields: 6 +
// 6 + 4 + 24 = 40. It must change with the fields Clip_Bytes writes before the index.
constexpr size_t header_bytes = 40;
constexpr uint32_t open_end_flag = 1;

// Writes the lowest byte first and drops whatever lies above the given count, so values must fit:
// 296 in 2 bytes becomes 0x28, 0x01.
void Put(std::string *out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t Float_Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float Bits_Float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Little-endian fields read in order from a byte string whose length has been checked.
class Field_Reader {
public:
  Field_Reader(const std::string &b, size_t at) : b_(b), at_(at) {}
  uint32_t take(int bytes) {
    uint32_t v = 0;
    // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into the
    // higher bits.
    for (int i = 0; i < bytes; ++i) v |= uint32_t{static_cast<unsigned char>(b_[at_ + static_cast<size_t>(i)])} << (8 * i);
    at_ += static_cast<size_t>(bytes);
    return v;
  }
  size_t at() const { return at_; }

private:
  // Only a reference is held, so the string must outlive the reader.
  const std::string &b_;
  size_t at_;
};

size_t Index_Entry_Bytes(int planes) { return 4 + 4 * static_cast<size_t>(planes) + 4; }

// Each plane's checksum continues from the previous one, so the result covers the group's streams
// in order; an empty stream list gives 0.
uint32_t Group_Crc(const Clip_Group &g) {
  uint32_t crc = 0;
  for (const std::string &p : g.planes) crc = Crc32(p.data(), p.size(), crc);
  return crc;
}

} // namespace

// With 40 frames, groups 0, 1 and 2 hold 16, 16 and 8, and index 3 gives 0. Testing start first
// keeps the unsigned subtraction from wrapping.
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

std::string Clip_Bytes(const Clip_File &clip) {
  std::string out(magic, sizeof magic);
  Put(&out, clip_version, 2);
  Put(&out, static_cast<uint32_t>(clip.format.width), 2);
  Put(&out, static_cast<uint32_t>(clip.format.height), 2);
  Put(&out, static_cast<uint32_t>(clip.format.depth), 1);
  Put(&out, static_cast<uint32_t>(clip.format.chroma), 1);
  Put(&out, static_cast<uint32_t>(clip.smoothing), 1);
  Put(&out, clip.open_end ? open_end_flag : 0u, 1);
  Put(&out, clip.format.rate_num, 4);
  Put(&out, clip.format.rate_den, 4);
  Put(&out, clip.total_frames, 4);
  Put(&out, clip.first_group, 4);
  Put(&out, static_cast<uint32_t>(clip.groups.size()), 4);
  Put(&out, Float_Bits(clip.rate), 4);
  for (const Clip_Group &g : clip.groups) {
    Put(&out, Float_Bits(g.rate), 4);
    for (const std::string &p : g.planes) Put(&out, p.size(), 4);
    Put(&out, Group_Crc(g), 4);
  }
  // The checksum is computed before Put appends it, so it covers exactly the header and index; the
  // streams must follow after.
  Put(&out, Crc32(out.data(), out.size()), 4);
  for (const Clip_Group &g : clip.groups)
    for (const std::string &p : g.planes) out += p;
  return out;
}

Clip_File Parse_Clip(const std::string &bytes, const std::string &name) {
  if (bytes.size() < sizeof magic || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
    throw File_Error(name, "not a clip file");
  if (bytes.size() < header_bytes) throw File_Error(name, "clip file cut short in its header");
  Field_Reader r(bytes, sizeof magic);
  const uint32_t version = r.take(2);
  if (version != clip_version)
    throw File_Error(name, "clip file version " + std::to_string(version) + " is not supported (this is " +
                               std::to_string(clip_version) + ")");
  Clip_File clip;
  clip.format.width = static_cast<int>(r.take(2));
  clip.format.height = static_cast<int>(r.take(2));
  clip.format.depth = static_cast<int>(r.take(1));
  const uint32_t chroma = r.take(1);
  clip.smoothing = static_cast<int>(r.take(1));
  const uint32_t flags = r.take(1);
  clip.format.rate_num = r.take(4);
  clip.format.rate_den = r.take(4);
  clip.total_frames = r.take(4);
  clip.first_group = r.take(4);
  const uint32_t groups = r.take(4);
  clip.rate = Bits_Float(r.take(4));
  // The layout decides the plane count and so where the index ends, which is why it is checked
  // before the checksum can be located.
  if (chroma > static_cast<uint32_t>(Chroma::c444)) throw File_Error(name, "clip header damaged (chroma layout)");
  clip.format.chroma = static_cast<Chroma>(chroma);
  const int planes = clip.format.planes();
  // The index must lie within the file before anything is sized by it.
  const uint64_t index_end = header_bytes + uint64_t{groups} * Index_Entry_Bytes(planes) + 4;
  if (index_end > bytes.size()) throw File_Error(name, "clip file cut short in its index");
  // A separate reader fetches the checksum, leaving r at the first index entry for the loop below.
  const uint32_t stored_crc = Field_Reader(bytes, static_cast<size_t>(index_end) - 4).take(4);
  if (Crc32(bytes.data(), static_cast<size_t>(index_end) - 4) != stored_crc)
    throw File_Error(name, "clip header or index damaged (checksum mismatch)");
  Check_Format(clip.format, name);
  if (clip.smoothing > 7) throw File_Error(name, "clip header damaged (smoothing)");
  if ((flags & ~open_end_flag) != 0) throw File_Error(name, "clip file uses features this version lacks");
  clip.open_end = (flags & open_end_flag) != 0;
  // A clip that goes on must stop on a whole group, and the file must reach that stop: 32 frames,
  // first group 1 and one group held satisfy both.
  if (clip.open_end && (clip.total_frames % 16 != 0 || uint64_t{clip.first_group} + groups != clip.clip_groups()))
    throw File_Error(name, "clip header damaged (open end)");
  if (groups == 0 || uint64_t{clip.first_group} + groups > clip.clip_groups())
    throw File_Error(name, "clip header damaged (group range)");

  std::vector<uint32_t> crcs(groups);
  std::vector<std::vector<uint32_t>> sizes(groups, std::vector<uint32_t>(static_cast<size_t>(planes)));
  uint64_t data_bytes = 0;
  clip.groups.resize(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    clip.groups[g].rate = Bits_Float(r.take(4));
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(clip.groups[g].rate >= 0.0f && clip.groups[g].rate <= max_rate))
      throw File_Error(name, "group " + std::to_string(clip.first_group + g + 1) + " damaged (rate)");
    for (int p = 0; p < planes; ++p) data_bytes += sizes[g][static_cast<size_t>(p)] = r.take(4);
    crcs[g] = r.take(4);
  }
  if (index_end + data_bytes > bytes.size()) {
    // Name the first group that does not fit whole.
    uint64_t at = index_end;
    // With the index ending at 104, groups of 50 and 60 bytes and a file of 180, the ends are 154
    // and 214, so the second group is named.
    uint32_t g = 0;
    for (; g < groups; ++g) {
      for (uint32_t s : sizes[g]) at += s;
      if (at > bytes.size()) break;
    }
    throw File_Error(name, "clip file cut short in group " + std::to_string(clip.first_group + g + 1));
  }
  if (index_end + data_bytes < bytes.size()) throw File_Error(name, "clip file has bytes after its last group");
  size_t at = static_cast<size_t>(index_end);
  for (uint32_t g = 0; g < groups; ++g) {
    for (uint32_t s : sizes[g]) {
      clip.groups[g].planes.push_back(bytes.substr(at, s));
      at += s;
    }
    if (Group_Crc(clip.groups[g]) != crcs[g])
      throw File_Error(name, "group " + std::to_string(clip.first_group + g + 1) + " damaged (checksum mismatch)");
  }
  return clip;
}

} // namespace clip3d
