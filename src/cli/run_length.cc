// The numbers are parsed by hand, with strtod only for the digits of a
// duration, so that an empty text, a sign, "inf" or "nan" are refused where
// a stream conversion would take them or read them as 0.
#include "cli/run_length.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Digits with at most one point among them: "90", "1.5", ".5".
bool IsDecimal(const std::string& text) {
  bool digit = false, point = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

bool ParseScanCount(const std::string& text, uint64_t& scans, std::string& error) {
  error = "expected a whole number of scans, at least 1";
  if (!AllDigits(text)) return false;
  uint64_t value = 0;
  for (char c : text) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      error = "at most 18446744073709551615 scans";
      return false;
    }
    value = value * 10 + digit;
  }
  if (value < 1) {
    error = "at least 1 scan";
    return false;
  }
  scans = value;
  error.clear();
  return true;
}

bool ParseDuration(const std::string& text, double& seconds, std::string& error) {
  error = "expected a time such as 90s, 30m, 8h or 2d (seconds without a unit)";
  if (text.empty()) return false;
  double unit = 1;
  std::string number = text;
  switch (text.back()) {
    case 's':
      number.pop_back();
      break;
    case 'm':
      unit = 60;
      number.pop_back();
      break;
    case 'h':
      unit = 3600;
      number.pop_back();
      break;
    case 'd':
      unit = 86400;
      number.pop_back();
      break;
    default:
      break;
  }
  if (!IsDecimal(number)) return false;
  const double value = std::strtod(number.c_str(), nullptr) * unit;
  if (!(value > 0)) {
    error = "a time above 0";
    return false;
  }
  if (!(value <= kLongestTimedSeconds)) {
    error = "a time the clock can hold, at most 285 years";
    return false;
  }
  seconds = value;
  error.clear();
  return true;
}

bool ParseDelay(const std::string& text, uint32_t& delayMs, std::string& error) {
  error = "expected a whole number of milliseconds, 0 or more";
  if (!AllDigits(text)) return false;
  uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) {
      error = "at most 4294967295 ms";
      return false;
    }
  }
  delayMs = static_cast<uint32_t>(value);
  error.clear();
  return true;
}

bool RateFitsTheClock(double rateHz) { return rateHz >= kLowestScanRate && std::isfinite(rateHz); }

uint64_t ScansInDuration(double seconds, double rateHz) {
  // A product that lands a hair above a whole number (0.9 s x 100 Hz) is that
  // whole number: the scan due at the duration's very end is not in it.
  const double scans = seconds * rateHz * (1 - 1e-12);
  if (!(scans >= 1 - 2e-12)) return 0;
  if (!(scans < 1.8e19)) return UINT64_MAX;
  return static_cast<uint64_t>(std::ceil(scans));
}
