// The fixed-point text is produced from the exact binary value of the
// double: value = M x 2^E with M a 53-bit integer, so value x 1000 = M x
// 1000 x 2^E is split exactly into its integer and fraction with 128-bit
// integers, and rounded to nearest with ties to even, as glibc's printf
// rounds. A test holds it against snprintf for every code in both ranges.
#include "measure/scan_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Beyond this the thousandths no longer fit the 64-bit integer path.
constexpr double kFastLimit = 1e15;

char* AppendDigits(char* out, uint64_t number) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// |value| x 1000 rounded to an integer as printf rounds it. The mantissa
// and exponent are taken from the bits: magnitude = mantissa x 2^-shift.
uint64_t RoundedThousandths(double magnitude) {
  uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const auto biased = static_cast<int>(bits >> 52);  // the sign bit is clear
  // Zero and subnormals are far below half a thousandth.
  if (biased == 0) return 0;
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int shift = 1075 - biased;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000u;
  if (shift <= 0) return static_cast<uint64_t>(scaled << -shift);
  // scaled < 2^63, so with a shift of 64 or more it is below one half.
  if (shift >= 64) return 0;
  const unsigned __int128 one = 1;
  uint64_t whole = static_cast<uint64_t>(scaled >> shift);
  const unsigned __int128 rest = scaled & ((one << shift) - 1);
  const unsigned __int128 half = one << (shift - 1);
  if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  return whole;
}

}  // namespace

char* AppendFixed3(char* out, double value) {
  if (!std::isfinite(value) || std::fabs(value) >= kFastLimit) {
    char text[kMaxFixedText + 320];
    const int length = std::snprintf(text, sizeof text, "%8.3f", value);
    const size_t kept = length < 0 ? 0 : std::min(static_cast<size_t>(length), kMaxFixedText);
    std::memcpy(out, text, kept);
    return out + kept;
  }
  const uint64_t thousandths = RoundedThousandths(std::fabs(value));
  uint64_t whole = thousandths / 1000;
  const auto decimals = static_cast<unsigned>(thousandths - whole * 1000);
  int digits = 1;
  for (uint64_t rest = whole; rest >= 10; rest /= 10) ++digits;
  const bool negative = std::signbit(value);
  // Right-aligned in 8 columns: blanks, sign, whole part, point, 3 decimals.
  for (int length = (negative ? 1 : 0) + digits + 4; length < 8; ++length) *out++ = ' ';
  if (negative) *out++ = '-';
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
  out += digits;
  out[0] = '.';
  out[1] = static_cast<char>('0' + decimals / 100);
  out[2] = static_cast<char>('0' + decimals / 10 % 10);
  out[3] = static_cast<char>('0' + decimals % 10);
  return out + 4;
}

char* AppendScanNumber(char* out, uint64_t number) {
  char* start = out;
  out = AppendDigits(out, number);
  while (out - start < 5) *out++ = ' ';
  return out;
}

char* AppendScanLine(char* out, uint64_t scanNumber, const uint32_t* codes, uint32_t points, uint32_t polarity) {
  out = AppendScanNumber(out, scanNumber);
  *out++ = ' ';
  for (uint32_t p = 0; p < points; ++p) {
    *out++ = ' ';
    out = AppendFixed3(out, ScanMillivolts(codes[p], polarity));
  }
  *out++ = '\n';
  return out;
}
