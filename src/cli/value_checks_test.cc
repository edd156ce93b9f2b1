// The numeric options' checks: what each takes, and a refusal that says it
// in words; and the quoting every message goes through.
#include "cli/value_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/cli_report.h"

namespace {

TEST(ParseSeconds, AFiniteTimeAboveZeroThatTheClockCanTime) {
  const struct {
    const char* text;
    bool taken;
    const char* says;
  } cases[] = {
      {"0.25", true, ""},       {"10", true, ""},         {"4e9", true, ""},        {"1e-9", true, ""},
      {"nan", false, "above 0"}, {"NAN", false, "above 0"}, {"inf", false, "longer than the clock"},
      {"-inf", false, "above 0"}, {"1e300", false, "longer than the clock"},
      {"1e-300", false, "shorter than the clock's tick"}, {"0", false, "above 0"}, {"-1", false, "above 0"},
      {"", false, "above 0"},    {" 5", false, "above 0"},  {"5s", false, "above 0"},
  };
  // says is a piece of the message, not the whole. "above 0" stands in both of the first two
  // refusals, so these rows do not tell a text that is no number from a number that is too low.
  for (const auto& c : cases) {
    double seconds = -1;
    std::string error;
    EXPECT_EQ(ParseSeconds(c.text, seconds, error), c.taken) << c.text;
    if (!c.taken) {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
    // Holds for the refused text too, which the message repeats.
    EXPECT_LE(error.size(), 80u) << error;
  }
}

// The refusal as CLI11 gives it, or "" when the value is taken.
std::string Refusal(const CLI::Validator& check, const std::string& value) {
  // A real parse, so the validator is tried the way a command's option meets it.
  CLI::App app;
  std::string taken;
  app.add_option("--value", taken)->check(check);
  try {
    // CLI11 takes this vector in reverse order, the last argument first, hence the value before
    // its option's name.
    app.parse(std::vector<std::string>{value, "--value"});
  } catch (const CLI::ParseError& error) {
    return error.what();
  }
  return "";
}

TEST(WholeNumber, TakesOnlyDigitsWithinItsBounds) {
  const CLI::Validator count = WholeNumber(1, UINT64_MAX, "a count of readings");
  EXPECT_EQ(Refusal(count, "1"), "");
  EXPECT_EQ(Refusal(count, "18446744073709551615"), "");
  // Each fails in its own way: "0" is below least, "-1", "+3" and "" lack a leading digit, "1.5"
  // and "3x" leave text unread. 18446744073709551616 is 2^64, where strtoull returns the largest
  // value, within bounds, and only errno tells.
  for (const char* bad : {"0", "-1", "+3", "1.5", "", "18446744073709551616", "3x"})
    EXPECT_NE(Refusal(count, bad).find("a count of readings, a whole number at least 1"), std::string::npos)
        << bad;
  const CLI::Validator ms = WholeNumber(0, UINT32_MAX, "milliseconds");
  EXPECT_EQ(Refusal(ms, "0"), "");
  // One above UINT32_MAX still fits 64 bits, so here the comparison with most refuses it.
  EXPECT_NE(Refusal(ms, "4294967296").find("a whole number 0 to 4294967295"), std::string::npos);
}

TEST(VisibleText, ControlCharactersInCaretNotation) {
  // The caret letter is the byte with bit 0x40 flipped: escape, 0x1b, gives 0x5b, "[", and 0x7f
  // gives 0x3f, "?".
  EXPECT_EQ(VisibleText(std::string("\x1b[2J")), "^[[2J");
  EXPECT_EQ(VisibleText(std::string("\x1b]0;title\x07")), "^[]0;title^G");
  // The length is given because a plain C string would end at the zero byte.
  EXPECT_EQ(VisibleText(std::string("a\0b", 3)), "a^@b");
  EXPECT_EQ(VisibleText(std::string("tab\there\r\n\x7f")), "tab^Ihere^M^J^?");
  EXPECT_EQ(VisibleText(std::string("plain text, caf\xc3\xa9")), "plain text, caf\xc3\xa9");
}

}  // namespace
