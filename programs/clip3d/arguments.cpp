// Option scanning and value checks; every bad word is a Usage_Error (status 2).
#include "arguments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "clip_error.h"
#include "lossy_gray/lossy_gray.h"
#include "notes.h"

namespace clip3d {

namespace {

// Accepts the text only when strtof consumes all of it, so "0.5x" fails. The empty text is refused
// first because strtof would stop at its terminator and look successful.
bool To_Float(const std::string &text, float *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  // strtof sets errno on overflow but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  *value = std::strtof(text.c_str(), &end); // as enc3d reads a rate: straight to float
  // The words "inf" and "nan" parse without an error; isfinite is what refuses them.
  return errno == 0 && *end == '\0' && std::isfinite(*value);
}

// Same whole-text rule as To_Float, in base 10. A number too large for a long sets errno and is
// refused rather than clamped.
bool To_Long(const std::string &text, long *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  *value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// %g keeps six significant digits and drops trailing zeros, so a bound reads "0.5" rather than
// "0.500000".
std::string Short_Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Zero itself is excluded: a rate must be above it. Shared by rate() and Parse_Rate_List so that
// both accept the same values.
const Value_Range rate_range = {0, static_cast<double>(LG_MAX_RATE), false, true};

// Only the low end can be excluded; the high end belongs to the range in either case.
bool In_Range(double v, const Value_Range &r) {
  return (r.low_excluded ? v > r.low : v >= r.low) && v <= r.high;
}

} // namespace

std::string Out_Of_Range(const std::string &name, const std::string &text, const Value_Range &range) {
  const std::string kind = range.whole ? "a whole number" : "a number";
  const std::string bounds = range.low_excluded
                                 ? "above " + Short_Number(range.low) + " and at most " + Short_Number(range.high)
                                 : "from " + Short_Number(range.low) + " to " + Short_Number(range.high);
  return name + " '" + text + "' is not " + kind + " " + bounds;
}

// Sorts the words in one pass into positional_ and values_. An option given twice keeps its last
// value, since each one assigns to the same map entry.
Arguments::Arguments(const std::vector<std::string> &words, const std::vector<Option_Spec> &command_options) {
  std::vector<Option_Spec> known = command_options;
  known.push_back({"quiet", false});
  known.push_back({"verbose", false});
  bool options_done = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &w = words[i];
    // A lone "-" is shorter than two characters and so counts as positional, which lets it name
    // standard input. A word with one dash, such as "-5", is refused unless "--" came before it.
    if (options_done || w.size() < 2 || w[0] != '-' || w[1] != '-') {
      if (!options_done && w.size() > 1 && w[0] == '-') throw Usage_Error("unknown option '" + w + "'");
      positional_.push_back(w);
      continue;
    }
    if (w == "--") {
      options_done = true;
      continue;
    }
    const size_t equals = w.find('=');
    // For "--rate=0.5" the equals sign is at 6, so 4 characters from position 2 give "rate".
    const std::string name = w.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto spec = std::find_if(known.begin(), known.end(), [&](const Option_Spec &s) { return name == s.name; });
    if (spec == known.end()) throw Usage_Error("unknown option '--" + name + "'");
    if (!spec->takes_value) {
      if (equals != std::string::npos) throw Usage_Error("option '--" + name + "' takes no value");
      // The empty value only marks presence: has() looks for the key, not for its text.
      values_[name] = "";
    } else if (equals != std::string::npos) {
      // Splits at the first equals sign, so later ones stay in the value. "--name=" gives an empty
      // value, which the number conversions refuse.
      values_[name] = w.substr(equals + 1);
    } else {
      if (i + 1 >= words.size()) throw Usage_Error("option '--" + name + "' needs a value");
      // Takes the next word whatever it looks like, even one that starts with dashes, and steps
      // past it so it is not scanned again.
      values_[name] = words[++i];
    }
  }
  // Checked after the loop so that the order of the two options does not matter.
  if (has("quiet") && has("verbose")) throw Usage_Error("--quiet and --verbose exclude each other");
  Set_Verbosity(has("quiet") ? Talk::quiet : has("verbose") ? Talk::verbose : Talk::normal);
}

std::string Arguments::text(const std::string &name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

// The fallback is returned without a range check, so a caller may pass one outside [low, high] to
// recognise an absent option.
float Arguments::number(const std::string &name, float fallback, float low, float high) const {
  if (!has(name)) return fallback;
  const Value_Range range = {low, high, false, false};
  float v;
  // In_Range runs only after a successful conversion; v may be unset before that.
  if (!To_Float(text(name), &v) || !In_Range(v, range)) throw Usage_Error(Out_Of_Range("--" + name, text(name), range));
  return v;
}

float Arguments::rate(const std::string &name, float fallback) const {
  if (!has(name)) return fallback;
  float v;
  if (!To_Float(text(name), &v) || !In_Range(v, rate_range))
    throw Usage_Error(Out_Of_Range("--" + name, text(name), rate_range));
  return v;
}

long Arguments::integer(const std::string &name, long fallback, long low, long high) const {
  if (!has(name)) return fallback;
  // The bounds and the value are compared as doubles, which hold whole numbers exactly up to 2^53.
  const Value_Range range = {static_cast<double>(low), static_cast<double>(high), true, false};
  long v;
  if (!To_Long(text(name), &v) || !In_Range(static_cast<double>(v), range))
    throw Usage_Error(Out_Of_Range("--" + name, text(name), range));
  return v;
}

void Arguments::expect_positional(size_t count, const char *usage) const {
  if (positional_.size() != count) throw Usage_Error(std::string("usage: ") + usage);
}

// Splits at commas and checks each item by itself, so the message quotes the bad item and not the
// whole list. An empty item, as in "0.1,,0.5" or after a trailing comma, is refused by To_Float.
std::vector<float> Parse_Rate_List(const std::string &text) {
  std::vector<float> rates;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    float v;
    if (!To_Float(item, &v) || !In_Range(v, rate_range)) throw Usage_Error(Out_Of_Range("--rates", item, rate_range));
    rates.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::sort(rates.begin(), rates.end());
  // unique removes only neighbours that are equal, so the sort must come first: "0.5,0.1,0.5"
  // becomes 0.1, 0.5.
  rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
  return rates;
}

// Splits at the first dash. "5" has none, so both ends are 5; "11-" leaves b empty, for an open
// end; "-5" leaves a empty and is refused.
Group_Range Parse_Group_Range(const std::string &text) {
  Group_Range r;
  const size_t dash = text.find('-');
  const std::string a = text.substr(0, dash);
  const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
  const bool ok = To_Long(a, &r.first) && r.first >= 1 && (b.empty() || (To_Long(b, &r.last) && r.last >= r.first));
  if (!ok) throw Usage_Error("--groups '" + text + "' is not a range of groups like 1-10, 11- or 5");
  // States the open end explicitly; first is at least 1, so a last of 0 cannot be mistaken for a
  // group.
  if (b.empty()) r.last = 0;
  return r;
}

} // namespace clip3d
