// Option scanning and value checks; every bad word is a Usage_Error (status 2).
#include "arguments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "clip_error.h"
#include "lossy_gray/lossy_gray.h"

namespace clip3d {

namespace {

bool To_Float(const std::string &text, float *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  *value = std::strtof(text.c_str(), &end); // as enc3d reads a rate: straight to float
  return errno == 0 && *end == '\0' && std::isfinite(*value);
}

bool To_Long(const std::string &text, long *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  *value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

std::string Short_Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

} // namespace

Arguments::Arguments(const std::vector<std::string> &words, const std::vector<Option_Spec> &known) {
  bool options_done = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string &w = words[i];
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
    const std::string name = w.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto spec = std::find_if(known.begin(), known.end(), [&](const Option_Spec &s) { return name == s.name; });
    if (spec == known.end()) throw Usage_Error("unknown option '--" + name + "'");
    if (!spec->takes_value) {
      if (equals != std::string::npos) throw Usage_Error("option '--" + name + "' takes no value");
      values_[name] = "";
    } else if (equals != std::string::npos) {
      values_[name] = w.substr(equals + 1);
    } else {
      if (i + 1 >= words.size()) throw Usage_Error("option '--" + name + "' needs a value");
      values_[name] = words[++i];
    }
  }
}

std::string Arguments::text(const std::string &name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

float Arguments::rate(const std::string &name, float fallback, float low, float high) const {
  if (!has(name)) return fallback;
  float v;
  if (!To_Float(text(name), &v) || v < low || v > high)
    throw Usage_Error("--" + name + " '" + text(name) + "' is not a number from " + Short_Number(low) + " to " +
                      Short_Number(high));
  return v;
}

long Arguments::integer(const std::string &name, long fallback, long low, long high) const {
  if (!has(name)) return fallback;
  long v;
  if (!To_Long(text(name), &v) || v < low || v > high)
    throw Usage_Error("--" + name + " '" + text(name) + "' is not a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high));
  return v;
}

void Arguments::expect_positional(size_t count, const char *usage) const {
  if (positional_.size() != count) throw Usage_Error(std::string("usage: ") + usage);
}

std::vector<float> Parse_Rate_List(const std::string &text) {
  std::vector<float> rates;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    float v;
    if (!To_Float(item, &v) || v <= 0 || v > static_cast<float>(LG_MAX_RATE)) throw Usage_Error("--rates: '" + item + "' is not a rate above 0");
    rates.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::sort(rates.begin(), rates.end());
  rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
  return rates;
}

Group_Range Parse_Group_Range(const std::string &text) {
  Group_Range r;
  const size_t dash = text.find('-');
  const std::string a = text.substr(0, dash);
  const std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
  const bool ok = To_Long(a, &r.first) && r.first >= 1 && (b.empty() || (To_Long(b, &r.last) && r.last >= r.first));
  if (!ok) throw Usage_Error("--groups '" + text + "' is not a range of groups like 1-10, 11- or 5");
  if (b.empty()) r.last = 0;
  return r;
}

} // namespace clip3d
