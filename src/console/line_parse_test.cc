// The scanf-style parses of a typed line, on the corners dialogs meet.
#include "console/line_parse.h"

#include <gtest/gtest.h>

namespace {

TEST(LineParse, UnsignedTakesTheLeadingNumberAndWrapsNegatives) {
  struct Case {
    const char* line;
    bool parsed;
    uint32_t value;
  };
  // For "-1" a 64-bit %lu yields 2^64 - 1, whose low 32 bits are the same 4294967295 that %u
  // gives.
  const Case cases[] = {
      {"560\n", true, 560},  {" 42abc\n", true, 42}, {"-1\n", true, 4294967295u},
      {"abc\n", false, 7},   {"\n", false, 7},        {"+8 9\n", true, 8},
  };
  for (const Case& c : cases) {
    uint32_t value = 7;
    EXPECT_EQ(ParseUnsigned(c.line, value), c.parsed) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
    // Back to 7, or a second parse that returned true without storing would pass on the first
    // one's result.
    value = 7;
    EXPECT_EQ(ParseUnsignedLong(c.line, value), c.parsed) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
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
  // Thirteen characters plus the terminating NUL, which %13s does not count; skipped leading
  // blanks don't count either.
  char word[14] = {};
  EXPECT_TRUE(ParseWord("  scan_results_long.txt\n", word, 13));
  EXPECT_STREQ(word, "scan_results_");
  // Blanks alone make sscanf return EOF, not 1.
  EXPECT_FALSE(ParseWord("   \n", word, 13));
}

}  // namespace
