// The help's layout: words wrapped at blanks into their column, and an
// exclusion said in the option's own words.
#include "cli/help_format.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Checks the layout at two levels: WrapText alone at small widths, then the whole help of a
// CLI::App that uses MakeHelpFormatter. The second test never parses a command line; app.help() is
// enough to run the formatter's overrides.
TEST(WrapText, BreaksAtBlanksKeepsParagraphsAndLongWords) {
  EXPECT_EQ(WrapText("one two three four", 9, 0), "one two\nthree\nfour\n");
  EXPECT_EQ(WrapText("one two three", 9, 2), "one two\n  three\n");
  EXPECT_EQ(WrapText("first\n\nsecond", 20, 0), "first\n\nsecond\n");
  EXPECT_EQ(WrapText("a averyveryverylongword b", 8, 0), "a\naveryveryverylongword\nb\n");
}

TEST(HelpFormatter, SaysExclusionsInWordsAndKeepsToEightyColumns) {
  CLI::App app("A command whose description runs on for a good while, past the width of a terminal line.");
  app.formatter(MakeHelpFormatter());
  int count = 0;
  double seconds = 0;
  CLI::Option* a = app.add_option("--count", count, "stop after N readings")->type_name("N");
  CLI::Option* b = app.add_option("--seconds", seconds,
                                  "stop after S seconds, a description long enough to need a second "
                                  "line of its own in the option column")
                       ->type_name("S");
  a->excludes(b);
  const std::string help = app.help();
  EXPECT_EQ(help.find("Excludes"), std::string::npos) << help;
  // "  --count N" is 11 characters, so 19 blanks bring the words to column 30; with the exclusion
  // they are 42 long and fit the 49 available.
  EXPECT_NE(help.find("  --count N                   stop after N readings (not with --seconds)\n"),
            std::string::npos)
      << help;
  // The words up to "enough" take 47 characters and " to" would make 50, over the 49 available, so
  // the second line starts at "to".
  EXPECT_NE(help.find("\n                              to need a second line"), std::string::npos) << help;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
