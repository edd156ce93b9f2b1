// strtod and strtoull take "nan", "inf", blanks and signs; each check reads
// the whole text and holds the value to what the run can do with it.
#include "cli/value_checks.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "board/model786.h"
#include "cli/cli_options.h"

namespace {

// Short form for messages: 4e9 is shown as "4e+09".
std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

CLI::Validator WholeNumber(uint64_t least, uint64_t most, const std::string& what) {
  // UINT64_MAX as most stands for no upper bound, so the refusal says "at least 1" and not a range
  // up to a 20-digit number.
  const std::string wanted = most == UINT64_MAX ? "at least " + std::to_string(least)
                                                : std::to_string(least) + " to " + std::to_string(most);
  return CLI::Validator(
      [least, most, what, wanted](std::string& text) -> std::string {
        // The first character must be a digit because strtoull would skip blanks and take a sign,
        // turning "-1" into 18446744073709551615.
        const bool digits = !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = digits ? std::strtoull(text.c_str(), &end, 10) : 0;
        // The order matters: without a leading digit end is still null, and !digits stops the test
        // before *end is read.
        if (!digits || errno != 0 || *end != '\0' || value < least || value > most)
          return what + ", a whole number " + wanted + ", not " + text;
        return "";
      },
      "");
}

// Writes seconds only on success. Infinity passes the first two tests and is refused as longer
// than the clock can time; a text too small for a double, read as 0, is refused as not above 0.
bool ParseSeconds(const std::string& text, double& seconds, std::string& error) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || std::isspace(static_cast<unsigned char>(text[0])) ||
      std::isnan(value)) {
    error = "a number of seconds above 0, not " + text;
    return false;
  }
  if (!(value > 0)) {
    error = "a time above 0 seconds, not " + text;
    return false;
  }
  if (value > kLongestSeconds) {
    error = text + " s is longer than the clock can time; at most " + Shown(kLongestSeconds) + " s";
    return false;
  }
  if (value < kShortestSeconds) {
    error = text + " s is shorter than the clock's tick of 1 ns";
    return false;
  }
  seconds = value;
  return true;
}


