// The parses are the C library's own scanf conversions, so that every corner
// (signs, blanks, overflow) behaves as a scanf-based reader would.
#include "console/line_parse.h"

#include <cstdio>
#include <string>

bool ParseUnsigned(const char* line, uint32_t& value) {
  unsigned int parsed = 0;
  if (std::sscanf(line, "%u", &parsed) != 1) return false;
  value = parsed;
  return true;
}

bool ParseUnsignedLong(const char* line, uint32_t& value) {
  unsigned long parsed = 0;
  if (std::sscanf(line, "%lu", &parsed) != 1) return false;
  value = static_cast<uint32_t>(parsed);  // a 32-bit long keeps the low 32 bits
  return true;
}

bool ParseInt(const char* line, int32_t& value) {
  int parsed = 0;
  if (std::sscanf(line, "%d", &parsed) != 1) return false;
  value = parsed;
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
