// Reading the descriptive tags of a Y4M header.
#include "y4m_tags.h"

#include <cstdlib>
#include <sstream>

namespace clip3d {

namespace {

// "N:D" with both parts positive whole numbers of up to nine digits.
bool Parse_Ratio(const std::string &text, uint32_t *num, uint32_t *den) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
  for (const std::string *part : {&a, &b}) {
    if (part->empty() || part->size() > 9 || part->find_first_not_of("0123456789") != std::string::npos) return false;
  }
  *num = static_cast<uint32_t>(std::strtoul(a.c_str(), nullptr, 10));
  *den = static_cast<uint32_t>(std::strtoul(b.c_str(), nullptr, 10));
  return *num != 0 && *den != 0;
}

Chroma_Siting Siting_Of(const std::string &colour_space) {
  for (Chroma_Siting s : {Chroma_Siting::left, Chroma_Siting::top_left})
    if (colour_space == Y4M_420_Name(s)) return s;
  if (colour_space.compare(0, 3, "420") == 0) return Chroma_Siting::center; // 420jpeg, and 420 and 420pNN as it
  return Chroma_Siting::unknown;
}

} // namespace

Stream_Metadata Y4M_Header_Metadata(const std::string &header_line) {
  Stream_Metadata m;
  std::istringstream words(header_line);
  std::string word;
  words >> word; // the magic
  std::string colour_space = "420jpeg"; // what a header without C means
  while (words >> word) {
    const std::string value = word.substr(1);
    switch (word[0]) {
    case 'F':
      if (!Parse_Ratio(value, &m.rate_num, &m.rate_den)) m.rate_num = m.rate_den = 0;
      break;
    case 'A':
      if (!Parse_Ratio(value, &m.aspect_num, &m.aspect_den)) m.aspect_num = m.aspect_den = 0;
      break;
    case 'I':
      m.interlacing = value == "p"   ? Interlacing::progressive
                      : value == "t" ? Interlacing::top_first
                      : value == "b" ? Interlacing::bottom_first
                      : value == "m" ? Interlacing::mixed
                                     : Interlacing::unknown;
      break;
    case 'C': colour_space = value; break;
    case 'X':
      if (value == "COLORRANGE=FULL") m.range = Colour_Range::full;
      else if (value == "COLORRANGE=LIMITED") m.range = Colour_Range::limited;
      // XYSCSS only repeats the colour space, which the clip keeps as its format.
      else if (!value.empty() && value.compare(0, 11, "COLORRANGE=") != 0 && value.compare(0, 6, "YSCSS=") != 0) {
        const size_t equals = value.find('=');
        m.other_tags.emplace_back(value.substr(0, equals), equals == std::string::npos ? "" : value.substr(equals + 1));
      }
      break;
    default: break;
    }
  }
  m.siting = Siting_Of(colour_space);
  return m;
}

std::string Y4M_Interlacing_And_Aspect(const Stream_Metadata &m) {
  static const char interlacing[] = {'p', 'p', 't', 'b', 'm'};
  const int i = static_cast<int>(m.interlacing);
  const bool aspect = m.aspect_num != 0 && m.aspect_den != 0;
  return std::string(" I") + interlacing[i < 5 ? i : 0] + " A" +
         (aspect ? std::to_string(m.aspect_num) + ":" + std::to_string(m.aspect_den) : std::string("1:1"));
}

std::string Y4M_Range_Tag(const Stream_Metadata &m) {
  if (m.range == Colour_Range::full) return " XCOLORRANGE=FULL";
  if (m.range == Colour_Range::limited) return " XCOLORRANGE=LIMITED";
  return "";
}

std::string Y4M_Other_Tags(const Stream_Metadata &m) {
  std::string tags;
  for (const auto &tag : m.other_tags) {
    // A tag is one word of the header: a name or value with a space or newline cannot be one.
    if (tag.first.empty() || (tag.first + tag.second).find_first_of(" \n") != std::string::npos) continue;
    tags += " X" + tag.first + (tag.second.empty() ? "" : "=" + tag.second);
  }
  return tags;
}

const char *Y4M_420_Name(Chroma_Siting siting) {
  if (siting == Chroma_Siting::left) return "420mpeg2";
  if (siting == Chroma_Siting::top_left) return "420paldv";
  return "420jpeg";
}

} // namespace clip3d
