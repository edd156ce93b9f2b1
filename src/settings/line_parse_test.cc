// The scanf-style parses of a typed line, on the corners dialogs meet.
#include "settings/line_parse.h"

#include <gtest/gtest.h>

namespace {

TEST(LineParse, UnsignedTakesTheLeadingNumberAndWrapsNegatives) {
  struct Case {
    const char* line;
    bool parsed;
    uint32_t value;
  };
  const Case cases[] = {
      {"560\n", true, 560}, {" 42abc\n", true, 42}, {"-1\n", true, 4294967295u},
      {"abc\n", false, 7},  {"\n", false, 7},       {"+8 9\n", true, 8},
  };
  for (const Case& c : cases) {
    uint32_t value = 7;
    EXPECT_EQ(ParseUnsigned(c.line, value), c.parsed) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
    value = 7;
    EXPECT_EQ(ParseUnsignedLong(c.line, value), c.parsed) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

// A number past the field's 32 bits is taken as the field's largest (for
// "%d" below zero: its smallest) value, so the dialogs' clamps and range
// checks see it as too large instead of as its low 32 bits. Negative
// numbers under "%u" wrap as they always have.
TEST(LineParse, NumbersBeyondThirtyTwoBitsSaturate) {
  struct Case {
    const char* line;
    uint32_t asUnsigned;  // "%u" and "%lu" alike
    int32_t asInt;
  };
  const Case cases[] = {
      {"4294967295\n", 4294967295u, 2147483647},
      {"4294967296\n", 4294967295u, 2147483647},
      {"4294967299 points\n", 4294967295u, 2147483647},
      {" +18446744073709551616\n", 4294967295u, 2147483647},
      {"99999999999999999999999999\n", 4294967295u, 2147483647},
      {"2147483648\n", 2147483648u, 2147483647},
      {"2147483647\n", 2147483647u, 2147483647},
      {"-2147483648\n", 2147483648u, -2147483647 - 1},
      {"-2147483649\n", 2147483647u, -2147483647 - 1},
      {"-4294967299\n", 4294967293u, -2147483647 - 1},
      {"-1\n", 4294967295u, -1},
      {"0000000000000000000000000031\n", 31u, 31},
  };
  for (const Case& c : cases) {
    uint32_t u = 7;
    EXPECT_TRUE(ParseUnsigned(c.line, u)) << c.line;
    EXPECT_EQ(u, c.asUnsigned) << "%u of " << c.line;
    u = 7;
    EXPECT_TRUE(ParseUnsignedLong(c.line, u)) << c.line;
    EXPECT_EQ(u, c.asUnsigned) << "%lu of " << c.line;
    int32_t i = 7;
    EXPECT_TRUE(ParseInt(c.line, i)) << c.line;
    EXPECT_EQ(i, c.asInt) << "%d of " << c.line;
  }
}

TEST(LineParse, SignedDoubleAndWord) {
  int32_t i = 5;
  EXPECT_TRUE(ParseInt(" -12x", i));
  EXPECT_EQ(i, -12);
  EXPECT_FALSE(ParseInt("x", i));
  EXPECT_EQ(i, -12);
  double d = 1.5;
  EXPECT_TRUE(ParseDouble("2.5e3\n", d));
  EXPECT_EQ(d, 2500.0);
  EXPECT_FALSE(ParseDouble(".\n", d));
  EXPECT_EQ(d, 2500.0);
  char word[14] = {};
  EXPECT_TRUE(ParseWord("  scan_results_long.txt\n", word, 13));
  EXPECT_STREQ(word, "scan_results_");
  EXPECT_FALSE(ParseWord("   \n", word, 13));
}

}  // namespace
