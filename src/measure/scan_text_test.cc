/*
 * Holds the scan text appenders against printf, byte for byte. The number tests compare
 * AppendFixed3 with snprintf over the whole code range, hand-picked ties, seeded random doubles
 * and values outside the fast path, mostly through the helpers Fast and Printf. The line tests
 * check AppendScanLine against literal bytes and against a line put together from snprintf pieces.
 */
#include "measure/scan_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string Fast(double value) {
  // AppendFixed3 writes no terminating zero, so the string is cut at the end it returns.
  char text[kMaxFixedText];
  return std::string(text, AppendFixed3(text, value));
}

std::string Printf(double value) {
  // Room for the largest finite double: 309 digits, a sign, the point and three decimals.
  char text[400];
  std::snprintf(text, sizeof text, "%8.3lf", value);
  return text;
}

// The export writes millions of these, so the formatter is not printf; it
// has to be printf's text for every code either range can hold.
TEST(AppendFixed3, MatchesPrintfForEveryCode) {
  for (uint32_t polarity : {0u, 128u}) {
    for (uint32_t code = 0; code <= 1048575; ++code) {
      const double mv = ScanMillivolts(code, polarity);
      char expected[64];
      const int length = std::snprintf(expected, sizeof expected, "%8.3lf", mv);
      char got[kMaxFixedText];
      char* end = AppendFixed3(got, mv);
      // The lengths are compared first, so memcmp reads only bytes that both formatters wrote.
      // FAIL leaves the test at the first mismatch instead of reporting up to two million.
      if (end - got != length || std::memcmp(got, expected, static_cast<size_t>(length)) != 0) {
        FAIL() << "code " << code << " polarity " << polarity << ": printf \"" << expected << "\", got \""
               << std::string(got, end) << "\"";
      }
    }
  }
}

TEST(AppendFixed3, RoundsAsPrintfDoes) {
  // Exact ties (multiples of 1/16 that are not of 1/8) go to even, as printf
  // rounds the exact binary value; near-ties and tiny values around zero.
  const double values[] = {0.0625,        0.1875,        -0.0625,     4999.9375, -4999.9375, 0.0005,
                           -0.0005,       0.00049999,    -0.00049999, 1e-300,    -1e-300,    5e-324,
                           -0.0,          0.0,           0.9995,      -0.9995,   9999.9995,  1.0005,
                           12345678.0625, 99999999.9995, 1e14 + 0.5,  -2.5e-4,   2.675};
  for (double v : values) EXPECT_EQ(Fast(v), Printf(v)) << v;
}

TEST(AppendFixed3, MatchesPrintfForRandomDoubles) {
  std::mt19937_64 random(786);
  for (int i = 0; i < 2000000; ++i) {
    double v;
    switch (i % 3) {
      case 0: {  // any bit pattern, kept below the fast path's limit
        const uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        // fmod keeps the sign and brings the magnitude below 1e15, where AppendFixed3 would hand
        // over to snprintf and the comparison would prove nothing.
        v = std::fmod(v, 1e15);
        break;
      }
      case 1:  // values of the two ranges
        v = std::uniform_real_distribution<double>(-5000.0, 5000.0)(random);
        break;
      default:  // halves, quarters, ... of thousandths, where ties live
        // A whole number from -10000000 to 10000000 divided by a power of two from 1 to 2048. For
        // example 3 / 16 = 0.1875 is 187.5 thousandths, an exact tie that rounds to the even 188.
        v = std::ldexp(static_cast<double>(static_cast<int64_t>(random() % 20000001) - 10000000),
                       -static_cast<int>(random() % 12));
        break;
    }
    const std::string fast = Fast(v);
    if (fast != Printf(v)) FAIL() << "value " << v << ": printf \"" << Printf(v) << "\", got \"" << fast << "\"";
  }
}

TEST(AppendFixed3, OutsideTheFastPathFallsBackToPrintf) {
  for (double v : {1e15, -2e17, __builtin_inf(), -__builtin_inf(), __builtin_nan("")}) {
    EXPECT_EQ(Fast(v), Printf(v));
  }
}

TEST(AppendScanNumber, LeftAlignedInFive) {
  const struct {
    uint64_t number;
    const char* text;
  } cases[] = {{1, "1    "},
               {99999, "99999"},
               {100000, "100000"},
               {4294967295u, "4294967295"},
               // A streamed run's numbers go on past 2^32, as "%-5ld" prints them.
               {4294967297u, "4294967297"},
               {UINT64_MAX, "18446744073709551615"}};
  for (const auto& c : cases) {
    // The largest 64-bit number has 20 digits.
    char text[24];
    EXPECT_EQ(std::string(text, AppendScanNumber(text, c.number)), c.text);
  }
}

std::string Line(uint32_t scan, std::initializer_list<uint32_t> codes, uint32_t polarity) {
  std::vector<uint32_t> values(codes);
  std::vector<char> text(kMaxScanLine);
  char* end = AppendScanLine(text.data(), scan, values.data(), static_cast<uint32_t>(values.size()), polarity);
  return std::string(text.data(), end);
}

TEST(AppendScanLine, ExportLineBytes) {
  // The field width is a minimum: -5000.000 takes nine characters and pushes the line out by one.
  // The middle code shows as -0.000 because the sign is kept even when the digits round to zero.
  EXPECT_EQ(Line(1, {0, 1, 524288, 1048575}, 128), "1      -5000.000 -4999.990   -0.000 4999.990\n");
  EXPECT_EQ(Line(1, {0, 1, 524288, 1048575}, 0), "1         0.000    0.005 2500.000 4999.996\n");
  EXPECT_EQ(Line(123456, {1048575}, 128), "123456  4999.990\n");
}

TEST(AppendScanLine, MatchesFprintfFormats) {
  std::vector<uint32_t> codes(32);
  // Spreads 32 codes over the range, the last being 31 * 32768 + 31 = 1015839, still below
  // 1048576.
  for (uint32_t p = 0; p < 32; ++p) codes[p] = p * 32768 + p;
  for (uint32_t polarity : {0u, 128u}) {
    std::vector<char> text(kMaxScanLine);
    char* end = AppendScanLine(text.data(), 77, codes.data(), 32, polarity);
    std::string expected;
    char piece[64];
    std::snprintf(piece, sizeof piece, "%-5ld ", 77L);
    expected += piece;
    for (uint32_t code : codes) {
      std::snprintf(piece, sizeof piece, " %8.3lf", ScanMillivolts(code, polarity));
      expected += piece;
    }
    expected += "\n";
    EXPECT_EQ(std::string(text.data(), end), expected);
    EXPECT_LE(expected.size(), kMaxScanLine);
  }
}

}  // namespace
