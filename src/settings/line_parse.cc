// The parses are the C library's own scanf conversions, so that every corner
// (signs, blanks) behaves as a scanf-based reader would, but for overflow.
// A number too large for its field would keep only its low 32 bits, so that
// 4294967296 data points would read as 0: such a number is read as the
// field's largest value (for "%d" below zero, its smallest) instead, and the
// dialogs' clamps and range checks then see it as too large or too small.
// Negative numbers under "%u" still wrap, as scanf's do.
#include "settings/line_parse.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// scanf skips the same blanks before the sign.
bool IsNegative(const char* line) {
  while (std::isspace(static_cast<unsigned char>(*line))) ++line;
  return *line == '-';
}

// "%u" and a 32-bit "%lu": the number read again in 64 bits, which saturate
// on their own; above 32 bits, the largest value.
uint32_t SaturatedUnsigned(const char* line, unsigned long long wrapped) {
  if (IsNegative(line)) return static_cast<uint32_t>(wrapped);
  errno = 0;
  const unsigned long long wide = std::strtoull(line, nullptr, 10);
  if (errno == ERANGE || wide > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(wide);
}

}  // namespace

bool ParseUnsigned(const char* line, uint32_t& value) {
  unsigned int parsed = 0;
  if (std::sscanf(line, "%u", &parsed) != 1) return false;
  value = SaturatedUnsigned(line, parsed);
  return true;
}

bool ParseUnsignedLong(const char* line, uint32_t& value) {
  unsigned long parsed = 0;
  if (std::sscanf(line, "%lu", &parsed) != 1) return false;
  value = SaturatedUnsigned(line, parsed);  // as a 32-bit long would hold it
  return true;
}

bool ParseInt(const char* line, int32_t& value) {
  int parsed = 0;
  if (std::sscanf(line, "%d", &parsed) != 1) return false;
  const long long wide = std::strtoll(line, nullptr, 10);  // saturates past 64 bits
  if (wide > std::numeric_limits<int32_t>::max()) {
    value = std::numeric_limits<int32_t>::max();
  } else if (wide < std::numeric_limits<int32_t>::min()) {
    value = std::numeric_limits<int32_t>::min();
  } else {
    value = static_cast<int32_t>(wide);
  }
  return true;
}

bool ParseDouble(const char* line, double& value) {
  double parsed = 0;
  if (std::sscanf(line, "%lf", &parsed) != 1) return false;
  value = parsed;
  return true;
}

bool ParseWord(const char* line, char* word, size_t maxLength) {
  const std::string format = "%" + std::to_string(maxLength) + "s";
  return std::sscanf(line, format.c_str(), word) == 1;
}
