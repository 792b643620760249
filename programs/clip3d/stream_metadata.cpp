// The one-line description of a stream's metadata.
#include "stream_metadata.h"

#include <cstddef>

namespace clip3d {

namespace {

const char *const siting_names[] = {"unknown", "left", "center", "top-left", "top", "bottom-left", "bottom"};
const char *const range_names[] = {"unknown", "limited", "full"};
const char *const interlacing_names[] = {"unknown", "progressive", "top field first", "bottom field first",
                                         "mixed"};
// The clip file's prefix for a source's other tags.
const char other_tag_prefix[] = "tag_";

template <size_t N> const char *Name(const char *const (&names)[N], int value) {
  return names[value >= 0 && static_cast<size_t>(value) < N ? value : 0];
}

// The index of `name` in `names`, 0 (unknown) when absent.
template <size_t N> int Index(const char *const (&names)[N], const std::string &name) {
  for (size_t i = 1; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return 0;
}

const char *Siting_Name(Chroma_Siting s) { return Name(siting_names, static_cast<int>(s)); }
const char *Range_Name(Colour_Range r) { return Name(range_names, static_cast<int>(r)); }
const char *Interlacing_Name(Interlacing i) { return Name(interlacing_names, static_cast<int>(i)); }

bool Parse_Aspect(const std::string &text, uint32_t *num, uint32_t *den) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 9 || text.size() - colon - 1 > 9 ||
      text.size() == colon + 1 || text.find_first_not_of("0123456789:") != std::string::npos ||
      text.find(':', colon + 1) != std::string::npos)
    return false;
  *num = static_cast<uint32_t>(std::stoul(text.substr(0, colon)));
  *den = static_cast<uint32_t>(std::stoul(text.substr(colon + 1)));
  return *num != 0 && *den != 0;
}

std::string Fraction(uint32_t num, uint32_t den, const char *between) {
  if (num == 0 || den == 0) return "unknown";
  return std::to_string(num) + between + std::to_string(den);
}

} // namespace

std::string Describe(const Stream_Metadata &m) {
  return "rate " + Fraction(m.rate_num, m.rate_den, "/") + ", siting " + Siting_Name(m.siting) + ", range " +
         Range_Name(m.range) + ", aspect " + Fraction(m.aspect_num, m.aspect_den, ":") + ", " +
         Interlacing_Name(m.interlacing);
}

Metadata_Pairs To_Pairs(const Stream_Metadata &m) {
  Metadata_Pairs pairs;
  if (m.siting != Chroma_Siting::unknown) pairs.emplace_back("chroma_siting", Siting_Name(m.siting));
  if (m.range != Colour_Range::unknown) pairs.emplace_back("color_range", Range_Name(m.range));
  // Square pixels and progressive frames are what a clip without these keys means, so a source that says
  // so and one that says nothing give the same clip.
  if (m.aspect_num != 0 && m.aspect_den != 0 && m.aspect_num != m.aspect_den)
    pairs.emplace_back("pixel_aspect", std::to_string(m.aspect_num) + ":" + std::to_string(m.aspect_den));
  if (m.interlacing != Interlacing::unknown && m.interlacing != Interlacing::progressive)
    pairs.emplace_back("interlacing", Interlacing_Name(m.interlacing));
  for (const auto &tag : m.other_tags) pairs.emplace_back(other_tag_prefix + tag.first, tag.second);
  return pairs;
}

Stream_Metadata From_Pairs(const Metadata_Pairs &pairs) {
  Stream_Metadata m;
  const std::string prefix = other_tag_prefix;
  for (const auto &pair : pairs) {
    const std::string &key = pair.first, &value = pair.second;
    if (key == "chroma_siting") m.siting = static_cast<Chroma_Siting>(Index(siting_names, value));
    else if (key == "color_range") m.range = static_cast<Colour_Range>(Index(range_names, value));
    else if (key == "interlacing") m.interlacing = static_cast<Interlacing>(Index(interlacing_names, value));
    else if (key == "pixel_aspect" && !Parse_Aspect(value, &m.aspect_num, &m.aspect_den))
      m.aspect_num = m.aspect_den = 0;
    else if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
      m.other_tags.emplace_back(key.substr(prefix.size()), value);
  }
  return m;
}

} // namespace clip3d
