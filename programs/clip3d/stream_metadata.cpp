// The one-line description of a stream's metadata.
#include "stream_metadata.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace clip3d {

namespace {

// Turns stream metadata into key and value pairs and back, describes it in one line and thins its
// timestamps. To_Pairs leaves out unknown and default values; From_Pairs is lenient and reads a
// value it cannot parse as unknown. Both directions share these name tables, which are indexed by
// the enums' numeric values: their order must match the enums, and a changed spelling would no
// longer be recognised in pairs written earlier. Timestamps are stored as steps with repeat
// counts, split over numbered keys, and are kept only together with a valid time base.
const char *const siting_names[] = {"unknown", "left", "center", "top-left", "top", "bottom-left", "bottom"};
const char *const range_names[] = {"unknown", "limited", "full"};
const char *const interlacing_names[] = {"unknown", "progressive", "top field first", "bottom field first",
                                         "mixed"};
// The clip file's prefix for a source's other tags.
const char other_tag_prefix[] = "tag_";

template <size_t N> const char *Name(const char *const (&names)[N], int value) {
  // A value outside the table falls back to entry 0, "unknown", instead of reading past the end.
  return names[value >= 0 && static_cast<size_t>(value) < N ? value : 0];
}

// The index of `name` in `names`, 0 (unknown) when absent.
template <size_t N> int Index(const char *const (&names)[N], const std::string &name) {
  // Starts at 1 because entry 0 is what a failed search returns anyway.
  for (size_t i = 1; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return 0;
}

const char *Siting_Name(Chroma_Siting s) { return Name(siting_names, static_cast<int>(s)); }
const char *Range_Name(Colour_Range r) { return Name(range_names, static_cast<int>(r)); }
const char *Interlacing_Name(Interlacing i) { return Name(interlacing_names, static_cast<int>(i)); }

bool Parse_Aspect(const std::string &text, uint32_t *num, uint32_t *den) {
  // Exactly one colon with 1 to 9 digits on each side is accepted. Nine digits reach at most
  // 999999999, so stoul cannot throw and the value fits 32 bits.
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 9 || text.size() - colon - 1 > 9 ||
      text.size() == colon + 1 || text.find_first_not_of("0123456789:") != std::string::npos ||
      text.find(':', colon + 1) != std::string::npos)
    return false;
  *num = static_cast<uint32_t>(std::stoul(text.substr(0, colon)));
  *den = static_cast<uint32_t>(std::stoul(text.substr(colon + 1)));
  // The outputs are already written when a zero is refused here, so the caller has to reset them
  // on false.
  return *num != 0 && *den != 0;
}

std::string Slash_To_Colon(std::string text) {
  // Lets Parse_Aspect read a time base as well: "1/25" becomes "1:25".
  const size_t slash = text.find('/');
  if (slash != std::string::npos) text[slash] = ':';
  return text;
}

std::string Fraction(uint32_t num, uint32_t den, const char *between) {
  if (num == 0 || den == 0) return "unknown";
  return std::to_string(num) + between + std::to_string(den);
}

// A metadata value holds at most 65535 bytes; the timestamps' text is cut below that, between numbers.
constexpr size_t timestamps_text_most = 60000;
const char timestamps_key[] = "timestamps";

std::string Timestamps_Key(size_t index) {
  // The first key has no number and the next ones count from 2: timestamps, timestamps_2,
  // timestamps_3.
  return index == 0 ? std::string(timestamps_key) : std::string(timestamps_key) + "_" + std::to_string(index + 1);
}

void Add_Timestamp_Pairs(const Stream_Metadata &m, Metadata_Pairs *pairs) {
  if (m.timestamps.empty() || m.time_base_num == 0 || m.time_base_den == 0) return;
  pairs->emplace_back("time_base", Fraction(m.time_base_num, m.time_base_den, "/"));
  // The first word is the absolute start time; all later words are steps from the timestamp
  // before.
  std::vector<std::string> words{std::to_string(m.timestamps[0])};
  // Equal steps are joined into one word: 0 40 80 120 150 gives "0 40*3 30". The run grows while
  // the next difference equals step, and i then jumps past it.
  for (size_t i = 1; i < m.timestamps.size();) {
    const int64_t step = m.timestamps[i] - m.timestamps[i - 1];
    size_t run = 1;
    while (i + run < m.timestamps.size() && m.timestamps[i + run] - m.timestamps[i + run - 1] == step) ++run;
    words.push_back(std::to_string(step) + (run > 1 ? "*" + std::to_string(run) : ""));
    i += run;
  }
  std::string text;
  size_t chunks = 0;
  for (const std::string &word : words) {
    // The 1 counts the separating space. Cutting only between words lets Parse_Timestamps join the
    // chunks again with a space.
    if (text.size() + 1 + word.size() > timestamps_text_most) {
      pairs->emplace_back(Timestamps_Key(chunks++), text);
      text.clear();
    }
    text += (text.empty() ? "" : " ") + word;
  }
  // The last chunk is never empty, as words holds at least the start time and a word is added
  // after each cut.
  pairs->emplace_back(Timestamps_Key(chunks), text);
}

bool Parse_Whole(const std::string &word, int64_t *value) {
  if (word.empty()) return false;
  char *end = nullptr;
  *value = std::strtoll(word.c_str(), &end, 10);
  // Text left over after the number, such as "12x", makes the word invalid.
  return *end == '\0';
}

// The timestamps from the pairs' keys in order; false for anything malformed.
bool Parse_Timestamps(const Metadata_Pairs &pairs, Stream_Metadata *m) {
  std::string text;
  // Keys are looked up by name, so the order of the pairs does not matter, but the first gap in
  // the numbering ends the text.
  for (size_t index = 0;; ++index) {
    const std::string key = Timestamps_Key(index);
    const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == key; });
    if (it == pairs.end()) break;
    text += (text.empty() ? "" : " ") + it->second;
  }
  std::vector<int64_t> times;
  size_t start = 0;
  while (start < text.size()) {
    const size_t space = text.find(' ', start);
    const std::string word = text.substr(start, space == std::string::npos ? std::string::npos : space - start);
    start = space == std::string::npos ? text.size() : space + 1;
    const size_t star = word.find('*');
    int64_t value = 0, count = 1;
    if (!Parse_Whole(word.substr(0, star), &value)) return false;
    // A repeat count must be from 1 to 2^30, which bounds how much one short word can expand to.
    if (star != std::string::npos && (!Parse_Whole(word.substr(star + 1), &count) || count < 1 || count > (1 << 30)))
      return false;
    // The start time is not a step, so it may not carry a repeat count.
    if (times.empty()) {
      times.push_back(value);
      if (star != std::string::npos) return false;
      continue;
    }
    // Undoes the run: after 0, "40*3" appends 40, 80 and 120.
    for (int64_t i = 0; i < count; ++i) times.push_back(times.back() + value);
  }
  if (times.empty()) return false;
  // Stored only once all words have parsed, so a failure leaves *m as it was.
  m->timestamps = std::move(times);
  return true;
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
  // The prefix keeps a source's own tags apart from the keys written above; From_Pairs strips it
  // again.
  for (const auto &tag : m.other_tags) pairs.emplace_back(other_tag_prefix + tag.first, tag.second);
  Add_Timestamp_Pairs(m, &pairs);
  return pairs;
}

Stream_Metadata From_Pairs(const Metadata_Pairs &pairs) {
  Stream_Metadata m;
  const std::string prefix = other_tag_prefix;
  for (const auto &pair : pairs) {
    const std::string &key = pair.first, &value = pair.second;
    // For the aspect and time base, parsing happens inside the condition. On success the later
    // branches are tried too, but none of them matches those keys.
    if (key == "chroma_siting") m.siting = static_cast<Chroma_Siting>(Index(siting_names, value));
    else if (key == "color_range") m.range = static_cast<Colour_Range>(Index(range_names, value));
    else if (key == "interlacing") m.interlacing = static_cast<Interlacing>(Index(interlacing_names, value));
    else if (key == "pixel_aspect" && !Parse_Aspect(value, &m.aspect_num, &m.aspect_den))
      m.aspect_num = m.aspect_den = 0;
    else if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
      m.other_tags.emplace_back(key.substr(prefix.size()), value);
    else if (key == "time_base" && !Parse_Aspect(Slash_To_Colon(value), &m.time_base_num, &m.time_base_den))
      m.time_base_num = m.time_base_den = 0;
  }
  // Without a valid time base the timestamps are not even parsed, and without valid timestamps the
  // time base is cleared, so the two are present together or not at all.
  if (m.time_base_num == 0 || !Parse_Timestamps(pairs, &m)) m.time_base_num = m.time_base_den = 0;
  return m;
}

void Keep_Every(uint32_t step, Stream_Metadata *m) {
  // Step 1 keeps all timestamps, and step 0 would never advance the loop below.
  if (step <= 1) return;
  std::vector<int64_t> kept;
  // Step 3 over seven timestamps keeps indices 0, 3 and 6, with their values unchanged.
  for (size_t i = 0; i < m->timestamps.size(); i += step) kept.push_back(m->timestamps[i]);
  m->timestamps = std::move(kept);
}

} // namespace clip3d
