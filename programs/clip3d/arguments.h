// Command-line words of one clip3d command: the positional arguments and the options it knows,
// as "--name value" or "--name=value", with the checked conversions of their values.
#ifndef CLIP3D_ARGUMENTS_H
#define CLIP3D_ARGUMENTS_H

#include <map>
#include <string>
#include <vector>

namespace clip3d {

struct Option_Spec {
  const char *name; // without the dashes
  bool takes_value;
};

class Arguments {
public:
  // Throws Usage_Error for an unknown option or a missing value. Every command also takes --quiet and
  // --verbose, which set the run's verbosity (notes.h).
  Arguments(const std::vector<std::string> &words, const std::vector<Option_Spec> &known);
  const std::vector<std::string> &positional() const { return positional_; }
  bool has(const std::string &name) const { return values_.count(name) != 0; }
  std::string text(const std::string &name) const;
  // The option's value as a number in [low, high], or `fallback` when the option is absent.
  float number(const std::string &name, float fallback, float low, float high) const;
  long integer(const std::string &name, long fallback, long low, long high) const;
  // A rate in bits per pixel: above 0 and at most the library's greatest.
  float rate(const std::string &name, float fallback) const;
  // Throws Usage_Error unless there are exactly `count` positional arguments.
  void expect_positional(size_t count, const char *usage) const;

private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> values_;
};

// The one wording of a value out of its range: "--NAME 'TEXT' is not a number from LOW to HIGH" ("a whole
// number" when `whole`; "above LOW and at most HIGH" when LOW itself is out).
struct Value_Range {
  double low, high;
  bool whole;
  bool low_excluded;
};
std::string Out_Of_Range(const std::string &name, const std::string &text, const Value_Range &range);

// "0.05,0.1,0.5": rates in increasing order.
std::vector<float> Parse_Rate_List(const std::string &text);

// "A-B", "A-" (to the end) or "A": groups counted from 1; last is 0 for "to the end".
struct Group_Range {
  long first = 1;
  long last = 0;
};
Group_Range Parse_Group_Range(const std::string &text);

} // namespace clip3d

#endif
