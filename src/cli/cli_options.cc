// The code list is parsed by hand, since a typo in it would otherwise send
// a scan to inputs nobody meant.
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "board/model786.h"

namespace {

// A code 0..kMaxControlCode at text[at...], written as a number is, without
// leading zeros; at moves past it only when it is one.
bool ParseCode(const std::string& text, size_t& at, uint32_t& code) {
  size_t end = at;
  uint64_t value = 0;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
    // The value sticks at one above the highest code, so a digit string of any length cannot wrap
    // round to a valid one: 99999999999 goes 9, 32, 32 and stays there, while the loop still runs
    // to the last digit.
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[end] - '0'), kMaxControlCode + 1);
    ++end;
  }
  // A lone "0" passes but "00001" does not. Failure leaves both at and code as they were, so the
  // caller can quote the text from where the bad code starts.
  if (end == at || value > kMaxControlCode || (text[at] == '0' && end - at > 1)) return false;
  code = static_cast<uint32_t>(value);
  at = end;
  return true;
}

}  // namespace

CLI::Validator Quiet(CLI::Validator validator) { return validator.description(""); }

std::string AdcAddressList() {
  return std::to_string(kFirstAdcAddress) + ", " + std::to_string(kFirstAdcAddress + kAdcAddressStep) +
         ", ... " + std::to_string(kLastAdcAddress);
}

std::string AdcAddressRange() {
  return std::to_string(kFirstAdcAddress) + ".." + std::to_string(kLastAdcAddress);
}


// Anything but the exact word "unipolar" gives the bipolar range, so a misspelt word has to be
// refused before it gets here.
uint32_t PolarityOf(const std::string& range) {
  return range == "unipolar" ? kUnipolarRange : kBipolarRange;
}

const char* RangeName(uint32_t polarity) { return polarity == kBipolarRange ? "bipolar" : "unipolar"; }

// Each turn of the loop takes one code or range, then needs either the end of the text or a comma.
// After a comma another code must follow, which refuses "1," and the empty text alike. On failure
// codes may still hold what was read before the mistake; on success error is left untouched.
bool ParseCodeList(const std::string& text, std::vector<uint32_t>& codes, std::string& error) {
  codes.clear();
  size_t at = 0;
  for (;;) {
    uint32_t first = 0;
    if (!ParseCode(text, at, first)) {
      error = "expected a control code 0.." + std::to_string(kMaxControlCode) + " at \"" +
              text.substr(at) + "\"";
      return false;
    }
    uint32_t last = first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      // Kept because ParseCode moves at past a valid number: for "3-1" the message still quotes
      // "1".
      const size_t end = at;
      if (!ParseCode(text, at, last) || last < first) {
        error = "expected a range such as 0-3, ending at a code 0.." +
                std::to_string(kMaxControlCode) + " no lower than its start, at \"" + text.substr(end) + "\"";
        return false;
      }
    }
    for (uint32_t code = first; code <= last; ++code) {
      // Tested before each push, so a full list is accepted and only one code more is refused.
      // Repeated codes count each time.
      if (codes.size() == kMaxPointsPerScan) {
        error = "at most " + std::to_string(kMaxPointsPerScan) + " data points per scan";
        return false;
      }
      codes.push_back(code);
    }
    if (at == text.size()) return true;
    if (text[at] != ',') {
      error = "expected a comma between codes at \"" + text.substr(at) + "\"";
      return false;
    }
    ++at;
  }
}
