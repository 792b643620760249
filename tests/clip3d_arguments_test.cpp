// Command-line words: options in both spellings, unknown options and bad values as usage errors, and
// the rate lists and group ranges.
#include <gtest/gtest.h>

#include "arguments.h"
#include "clip_error.h"
#include "progress.h"

using namespace clip3d;

TEST(Arguments, TakesBothSpellingsAndKeepsPositionalOrder) {
  // The flag in each option's entry says whether it takes a value. A lone "-" is a positional
  // word, and "--" ends the options, so "--odd" after it is positional too.
  const Arguments a({"in.y4m", "--rate", "0.5", "-", "--threads=3", "--force", "--", "--odd"},
                    {{"rate", true}, {"threads", true}, {"force", false}});
  EXPECT_EQ(a.positional(), (std::vector<std::string>{"in.y4m", "-", "--odd"}));
  EXPECT_EQ(a.number("rate", 0, 0, 64), 0.5f);
  EXPECT_EQ(a.integer("threads", 1, 1, 8), 3);
  EXPECT_TRUE(a.has("force"));
  // An option that was not given yields the default passed in, here 7.
  EXPECT_EQ(a.integer("absent", 7, 1, 8), 7);
}

TEST(Arguments, BadWordsAreUsageErrors) {
  const std::vector<Option_Spec> known = {{"rate", true}, {"force", false}};
  // In turn: an unknown option, an unknown short one, a value missing at the end of the line, and
  // a value given to an option that takes none.
  const std::vector<std::vector<std::string>> bad = {{"--bogus"}, {"-x"}, {"--rate"}, {"--force=1"}};
  for (const auto &words : bad) EXPECT_THROW(Arguments(words, known), Usage_Error) << words[0];
  for (const char *value : {"abc", "1x", "-1", "inf", "nan", "100", ""}) {
    // Construction sits outside the EXPECT_THROW: the words themselves are well formed, even "-1"
    // after --rate, and it is number() that must refuse the value.
    const Arguments a({"--rate", value}, known);
    EXPECT_THROW(a.number("rate", 0, 0, 64), Usage_Error) << value;
  }
}

// Every range check says it one way, whatever the value's fault: -1 and 0 for a rate alike.
TEST(Arguments, OneWordingForEveryRange) {
  const std::vector<Option_Spec> known = {{"rate", true}, {"psnr", true}, {"smoothing", true}};
  const std::string rate_range = "is not a number above 0 and at most 1e+08";
  // Lambdas without captures convert to plain function pointers, so each row can carry the reader
  // it tests. The last row ignores its Arguments: Parse_Rate_List names --rates itself and quotes
  // just the faulty item, '0', not the whole list.
  const struct {
    std::vector<std::string> words;
    float (*read)(const Arguments &);
    std::string message;
  } cases[] = {
      {{"--rate", "-1"}, [](const Arguments &a) { return a.rate("rate", 1); }, "--rate '-1' " + rate_range},
      {{"--rate", "0"}, [](const Arguments &a) { return a.rate("rate", 1); }, "--rate '0' " + rate_range},
      {{"--rate", "x"}, [](const Arguments &a) { return a.rate("rate", 1); }, "--rate 'x' " + rate_range},
      {{"--rate=2e8"}, [](const Arguments &a) { return a.rate("rate", 1); }, "--rate '2e8' " + rate_range},
      {{"--psnr", "0.5"}, [](const Arguments &a) { return a.number("psnr", 0, 1, 200); },
       "--psnr '0.5' is not a number from 1 to 200"},
      {{"--smoothing", "8"}, [](const Arguments &a) { return static_cast<float>(a.integer("smoothing", 0, 0, 7)); },
       "--smoothing '8' is not a whole number from 0 to 7"},
      {{"--smoothing", "1.5"}, [](const Arguments &a) { return static_cast<float>(a.integer("smoothing", 0, 0, 7)); },
       "--smoothing '1.5' is not a whole number from 0 to 7"},
      {{"--rate", "1"}, [](const Arguments &) { return Parse_Rate_List("0.5,0").front(); }, "--rates '0' " + rate_range},
  };
  for (const auto &c : cases) {
    const Arguments a(c.words, known);
    // EXPECT_THROW would check the type alone; catching the error by hand lets the wording be
    // compared too.
    try {
      c.read(a);
      ADD_FAILURE() << c.words[0] << " accepted";
    } catch (const Usage_Error &e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // The upper bound is inclusive: 1e8 passes where 2e8 was refused above.
  EXPECT_EQ(Arguments({"--rate", "1e8"}, known).rate("rate", 1), 1e8f);
}

TEST(Arguments, RateListsAndGroupRanges) {
  // The list comes back in ascending order with duplicates dropped: the second 1 disappears and
  // 0.05 moves to the front.
  EXPECT_EQ(Parse_Rate_List("1,0.05,0.5,1"), (std::vector<float>{0.05f, 0.5f, 1.0f}));
  for (const char *bad : {"", "0.1,,1", "0", "a", "0.1,-2"}) EXPECT_THROW(Parse_Rate_List(bad), Usage_Error) << bad;
  struct Case {
    const char *text;
    long first, last;
  } ranges[] = {{"1-10", 1, 10}, {"11-", 11, 0}, {"5", 5, 5}};
  // A last group of 0 stands for a range left open, as in "11-"; a single number is both first and
  // last.
  for (const Case &c : ranges) {
    const Group_Range r = Parse_Group_Range(c.text);
    EXPECT_EQ(r.first, c.first) << c.text;
    EXPECT_EQ(r.last, c.last) << c.text;
  }
  for (const char *bad : {"0-3", "5-2", "-3", "a-b", "1-x", ""}) EXPECT_THROW(Parse_Group_Range(bad), Usage_Error) << bad;
}

TEST(Progress, LineShowsFramesRateAndTimeLeft) {
  // 20 frames in 2 seconds is 10 fps, and the 20 remaining at that rate take 2 more seconds. With
  // a total of -1 the share and the time left are omitted.
  EXPECT_EQ(Progress_Text(20, 40, 2.0), "clip3d: 20/40 frames (50%), 10.0 fps, 0:02 left");
  EXPECT_EQ(Progress_Text(5, -1, 1.0), "clip3d: 5 frames, 5.0 fps");
}
