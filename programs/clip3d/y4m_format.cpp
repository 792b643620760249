// Y4M parsing and writing. Lines are bounded so that a stream without newlines cannot grow memory.
#include "y4m_format.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "clip_error.h"
#include "sample_bytes.h"
#include "y4m_tags.h"

namespace clip3d {

namespace {

constexpr size_t max_line = 4096;
const char stream_magic[] = "YUV4MPEG2";
const char frame_magic[] = "FRAME";

// Takes digits only, so a sign, a space or an empty text is refused, while leading zeros pass.
// `*value` is also written when the number is out of range; callers may use it only after true.
bool Parse_Positive(const std::string &text, long max, long *value) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  *value = std::strtol(text.c_str(), nullptr, 10);
  return *value >= 1 && *value <= max;
}

// "C..." names: the 8-bit forms by name, deeper ones as a prefix and the depth ("420p10", "mono16").
bool Parse_Colour_Space(const std::string &cs, Video_Format *f) {
  struct Name {
    const char *name;
    Chroma chroma;
  };
  static const Name eight_bit[] = {{"mono", Chroma::mono},    {"420jpeg", Chroma::c420}, {"420paldv", Chroma::c420},
                                   {"420mpeg2", Chroma::c420}, {"420", Chroma::c420},     {"422", Chroma::c422},
                                   {"444", Chroma::c444}};
  static const Name deeper[] = {{"mono", Chroma::mono}, {"420p", Chroma::c420}, {"422p", Chroma::c422},
                                {"444p", Chroma::c444}};
  // These names must match whole, so "420p10" is not taken for "420" and falls through to the
  // prefixes below.
  for (const Name &n : eight_bit)
    if (cs == n.name) {
      f->chroma = n.chroma;
      f->depth = 8;
      return true;
    }
  for (const Name &n : deeper) {
    const size_t len = std::strlen(n.name);
    long depth;
    // "420p10" matches the prefix "420p" and leaves "10" as the depth. "420p8" is refused, since
    // 8-bit layouts have names of their own, and "420p17" exceeds the limit of 16. The prefix test
    // comes first so that substr never starts past the end of a shorter name.
    if (cs.compare(0, len, n.name) == 0 && Parse_Positive(cs.substr(len), 16, &depth) && depth > 8) {
      f->chroma = n.chroma;
      f->depth = static_cast<int>(depth);
      return true;
    }
  }
  return false;
}

// Deep formats get only the prefix here; Y4M_Header appends the depth. The siting affects the name
// only for 8-bit 4:2:0.
const char *Colour_Space_Base(Chroma c, int depth, Chroma_Siting siting) {
  switch (c) {
  case Chroma::mono: return "mono";
  case Chroma::c420: return depth > 8 ? "420p" : Y4M_420_Name(siting);
  case Chroma::c422: return depth > 8 ? "422p" : "422";
  case Chroma::c444: return depth > 8 ? "444p" : "444";
  }
  return "";
}

} // namespace

// Reads exactly the header line, leaving the source at the first frame for next(). The line is
// parsed twice: once for the metadata, once here for the size, rate and layout.
Y4M_Reader::Y4M_Reader(Byte_Source &source, std::string name) : source_(source), name_(std::move(name)) {
  const std::string line = read_line("stream header");
  metadata_ = Y4M_Header_Metadata(line);
  std::istringstream words(line);
  std::string word;
  words >> word;
  if (word != stream_magic) throw File_Error(name_, "not a Y4M stream (no YUV4MPEG2 header)");
  bool have_width = false, have_height = false;
  // Kept as text until all tags are read, so the tags may come in any order and the last C wins.
  std::string colour_space = "420jpeg"; // the layout a header without C means
  format_.rate_num = 25;
  format_.rate_den = 1;
  while (words >> word) {
    // Extraction never yields an empty word, so word[0] exists. A bare "W" gives an empty value,
    // which Parse_Positive refuses.
    const std::string value = word.substr(1);
    long n;
    switch (word[0]) {
    case 'W':
      if (!Parse_Positive(value, max_frame_side, &n)) throw File_Error(name_, "bad Y4M width '" + value + "'");
      format_.width = static_cast<int>(n);
      have_width = true;
      break;
    case 'H':
      if (!Parse_Positive(value, max_frame_side, &n)) throw File_Error(name_, "bad Y4M height '" + value + "'");
      format_.height = static_cast<int>(n);
      have_height = true;
      break;
    // "F30000:1001" becomes 30000/1001. Both parts must be at least 1 and fit 31 bits; a missing
    // colon or an empty side is an error.
    case 'F': {
      const size_t colon = value.find(':');
      long num = 0, den = 0;
      if (colon == std::string::npos || !Parse_Positive(value.substr(0, colon), 0x7fffffff, &num) ||
          !Parse_Positive(value.substr(colon + 1), 0x7fffffff, &den))
        throw File_Error(name_, "bad Y4M frame rate '" + value + "'");
      format_.rate_num = static_cast<uint32_t>(num);
      format_.rate_den = static_cast<uint32_t>(den);
      break;
    }
    case 'C': colour_space = value; break;
    // Other tags don't affect how frames are read, so they are passed over here.
    default: break;
    }
  }
  if (!have_width || !have_height) throw File_Error(name_, "Y4M header lacks the frame width or height");
  if (!Parse_Colour_Space(colour_space, &format_))
    throw File_Error(name_, "unsupported Y4M colour space '" + colour_space +
                                "' (mono, 4:2:0, 4:2:2 and 4:4:4 at 8 to 16 bits are supported)");
  Check_Format(format_, name_);
}

// Returns the line without its newline. The end of the source before a newline is an error, so the
// caller must know that a line is due.
std::string Y4M_Reader::read_line(const char *what) {
  std::string line;
  for (;;) {
    const int c = source_.get();
    if (c < 0) throw File_Error(name_, std::string("Y4M ") + what + " cut short");
    if (c == '\n') return line;
    // Tested before the byte is added: 4096 characters and a newline pass, one more character
    // throws.
    if (line.size() >= max_line) throw File_Error(name_, std::string("Y4M ") + what + " line is too long");
    line.push_back(static_cast<char>(c));
  }
}

bool Y4M_Reader::next(Frame &frame) {
  // This byte is read apart from the line to tell a stream that ends between frames, which returns
  // false, from one cut off inside a frame, which throws.
  const int first = source_.get();
  if (first < 0) return false;
  const std::string frame_name = "frame " + std::to_string(frames_read_ + 1);
  const std::string line = static_cast<char>(first) + read_line(frame_name.c_str());
  // "FRAME" and "FRAME" followed by a space and parameters pass, the parameters being ignored;
  // "FRAMES" does not.
  if (line.compare(0, std::strlen(frame_magic), frame_magic) != 0 ||
      (line.size() > 5 && line[5] != ' '))
    throw File_Error(name_, "Y4M " + frame_name + " does not start with FRAME");
  const int bytes = format_.bytes_per_sample();
  // The frame takes this stream's shape whatever it held before.
  bool shaped = frame.planes.size() == static_cast<size_t>(format_.planes());
  for (int p = 0; shaped && p < format_.planes(); ++p)
    shaped = frame.planes[static_cast<size_t>(p)].size() == format_.plane_samples(p);
  // A frame that already fits keeps its buffers, so a caller passing the same one each time avoids
  // new allocations.
  if (!shaped) frame = Blank_Frame(format_);
  for (int p = 0; p < format_.planes(); ++p) {
    std::vector<uint16_t> &plane = frame.planes[static_cast<size_t>(p)];
    // Sized in bytes: a 176x144 luma plane at 10 bits needs 25344 * 2 = 50688.
    const size_t want = plane.size() * static_cast<size_t>(bytes);
    buffer_.resize(want);
    if (source_.read(reinterpret_cast<unsigned char *>(&buffer_[0]), want) != want)
      throw File_Error(name_, "Y4M " + frame_name + " cut short");
    Samples_From_Bytes(buffer_, bytes, Byte_Order::little, &plane);
  }
  // Counted only once all planes are in, so error messages name the frame being read as
  // frames_read_ + 1.
  ++frames_read_;
  return true;
}

// A 10-bit 4:2:0 clip gets "C420p10", an 8-bit one a name without a depth, as Parse_Colour_Space
// expects them.
std::string Y4M_Header(const Video_Format &f, const Stream_Metadata &m) {
  std::string cs = Colour_Space_Base(f.chroma, f.depth, m.siting);
  if (f.depth > 8) cs += std::to_string(f.depth);
  return std::string(stream_magic) + " W" + std::to_string(f.width) + " H" + std::to_string(f.height) +
         " F" + std::to_string(f.rate_num) + ":" + std::to_string(f.rate_den) + Y4M_Interlacing_And_Aspect(m) +
         " C" + cs + Y4M_Range_Tag(m) + Y4M_Other_Tags(m) + "\n";
}

// Writes the marker line without parameters, then the planes in order with nothing between them.
// For 176x144 8-bit 4:2:0 that is 6 + 38016 bytes. `frame` must have at least f.planes() planes.
std::string Y4M_Frame(const Video_Format &f, const Frame &frame) {
  std::string out = std::string(frame_magic) + "\n";
  for (int p = 0; p < f.planes(); ++p)
    Append_Sample_Bytes(frame.planes[static_cast<size_t>(p)], f.bytes_per_sample(), f.max_value(),
                        Byte_Order::little, &out);
  return out;
}

} // namespace clip3d
