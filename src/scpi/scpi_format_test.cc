// The answers' text: numbers that read back exactly, error entries,
// channel lists, readings as text and as REAL,64 blocks.
#include "scpi/scpi_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Number(double value) {
  std::string out;
  AppendNumber(out, value);
  return out;
}

// The last three rows are the values that have no decimal text of their own: they come out as
// ordinary numbers, so a client has to know them as markers.
TEST(Numbers, ShortestTextAndScpiSpecialValues) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0"},
      {1.0, "1"},
      {-5.0, "-5"},
      {0.001, "0.001"},
      {1e-6, "1e-06"},
      {256.0, "256"},
      {4294967295.0, "4294967295"},
      {-4.99999, "-4.99999"},
      {HUGE_VAL, "+9.9E+37"},
      {-HUGE_VAL, "-9.9E+37"},
      {std::nan(""), "9.91E+37"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(Number(value), text);
}

// The step of 37 takes 28340 of the 1048576 codes, and being odd it varies the low bits too. The
// comparison is exact, with no tolerance, because the promise is the same double and not a near
// one.
TEST(Numbers, EveryReadingReadsBackToTheSameDouble) {
  // Each 20-bit code in both ranges, then doubles of any kind.
  for (uint32_t code = 0; code < (1u << 20); code += 37) {
    for (const double volts : {code * 10.0 / 1048576 - 5.0, code * 10.0 / 1048576}) {
      const std::string text = Number(volts);
      ASSERT_EQ(std::strtod(text.c_str(), nullptr), volts) << text;
    }
  }
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937_64 random(786);
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = random();
    double value;
    // Copying random bits into a double reaches tiny and huge exponents that a uniform range of
    // volts would never show.
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and not-a-number are answered by substitute numbers, so they cannot read back as
    // themselves.
    if (!std::isfinite(value)) continue;
    const std::string text = Number(value);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

// Three shapes are covered: a standard text alone, one joined to its detail by ";", and a detail
// alone for 101, which has no standard text and so gets no ";".
TEST(Errors, CodeAndQuotedTextWithDetail) {
  const std::vector<std::pair<ErrorEntry, std::string>> cases = {
      {{0, ""}, "0,\"No error\""},
      {{-113, ""}, "-113,\"Undefined header\""},
      {{-222, "1 to 256"}, "-222,\"Data out of range;1 to 256\""},
      {{-350, ""}, "-350,\"Queue overflow\""},
      {{-363, ""}, "-363,\"Input buffer overrun\""},
      {{-100, "say \"hi\""}, "-100,\"Command error;say \"\"hi\"\"\""},
      {{101, "Delay below the settling time"}, "101,\"Delay below the settling time\""},
  };
  for (const auto& [entry, text] : cases) {
    std::string out;
    AppendError(out, entry);
    EXPECT_EQ(out, text);
  }
}

TEST(Answers, ChannelListsAndAsciiReadings) {
  ChannelList channels;
  for (const uint8_t code : {0, 1, 2, 3, 8}) channels.codes[channels.count++] = code;
  std::string list;
  AppendChannelList(list, channels);
  EXPECT_EQ(list, "(@0,1,2,3,8)");

  std::string none, some;
  AppendReadingsAscii(none, {});
  EXPECT_EQ(none, "");
  const std::vector<double> volts = {1.5, -0.25, 4.99999046325684};
  AppendReadingsAscii(some, volts);
  // The third value is rounded, not cut: 4.99999046 becomes 4.9999905 at seven decimals.
  EXPECT_EQ(some, "+1.5000000E+00,-2.5000000E-01,+4.9999905E+00");
}

// A reading has the digits it resolves, not the 17 of a double: NR3 with
// eight, so that every count of the converter reads back as itself, to a
// tenth of a microvolt.
TEST(Answers, ReadingsInNr3WithTheDigitsTheyResolve) {
  const auto text = [](double volts) {
    std::string out;
    AppendReading(out, volts);
    return out;
  };
  EXPECT_EQ(text(1.2500094292230006), "+1.2500094E+00");
  EXPECT_EQ(text(-4.99999046325684), "-4.9999905E+00");
  EXPECT_EQ(text(0.0), "+0.0000000E+00");
  EXPECT_EQ(text(std::nan("")), "9.91E+37");
  // One count is about 9.5e-6 V, while the last decimal of a reading between 1 and 10 V is 1e-7 V,
  // so neighbouring codes must differ in text. Rounding there is off by at most 5e-8 V, inside the
  // tolerance below. The codes sit at both ends of the range and around 524288, which is 0 V.
  const double count = 10.0 / 1048576.0;
  std::string previous;
  for (const uint32_t code : {0u, 1u, 2u, 524287u, 524288u, 524289u, 1048574u, 1048575u}) {
    const double volts = code * count - 5.0;
    const std::string nr3 = text(volts);
    EXPECT_NE(nr3, previous) << code;
    EXPECT_NEAR(std::strtod(nr3.c_str(), nullptr), volts, 1e-7) << nr3;
    previous = nr3;
  }
}

// Reads a block as a client does: "#", one digit n, n digits of length,
// then that many bytes of little-endian doubles.
std::vector<double> ReadBlock(const std::string& block) {
  // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions returning void;
  // reading therefore goes on after a mismatch.
  EXPECT_EQ(block[0], '#');
  const size_t digits = block[1] - '0';
  EXPECT_GE(digits, 1u);
  EXPECT_LE(digits, 9u);
  const size_t length = std::stoul(block.substr(2, digits));
  EXPECT_EQ(block.size(), 2 + digits + length);
  EXPECT_EQ(length % 8, 0u);
  std::vector<double> values;
  for (size_t at = 2 + digits; at + 8 <= block.size(); at += 8) {
    uint64_t bits = 0;
    // Going from byte 7 down to byte 0 leaves the first byte of the block lowest, which undoes the
    // little-endian order on any host.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(block[at + i]);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  return values;
}

TEST(Answers, Real64BlocksOfLittleEndianDoubles) {
  std::string one;
  ASSERT_TRUE(AppendReadingsReal64(one, std::vector<double>{1.0}));
  // The explicit length of 11 (three characters of header, eight bytes of data) is needed because
  // a string built from the literal alone would end at its first NUL.
  EXPECT_EQ(one, std::string("#18\0\0\0\0\0\0\xf0\x3f", 11));

  // The counts are chosen for the digits of their byte lengths: 0, 8, 16, 104, 1000, 10000 and
  // 1000000 bytes, so that the digit after "#" takes several values.
  for (const size_t count : {0u, 1u, 2u, 13u, 125u, 1250u, 125000u}) {
    std::vector<double> volts;
    for (size_t i = 0; i < count; ++i) volts.push_back(i * 0.001 - 5.0);
    std::string block;
    ASSERT_TRUE(AppendReadingsReal64(block, volts));
    EXPECT_EQ(ReadBlock(block), volts) << count;
  }
  std::string empty;
  AppendReadingsReal64(empty, {});
  EXPECT_EQ(empty, "#10");
}

}  // namespace
