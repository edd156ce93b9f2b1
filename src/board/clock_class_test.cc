// The calibration-time thresholds and what each A/D clock class decides.
#include "board/clock_class.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Looks up a calibration time and compares the class and the columns of its row with an expected
// row written out by hand. Each base row describes one class, and At puts a boundary time into a
// copy of it, so the same row serves both ends of its range. The conversion times are pinned a
// second time as decimal literals.
struct ClassCase {
  uint32_t calibrationTime;
  ClockClass clockClass;
  uint32_t settlingMs;
  const char* name;
  int32_t window;
  double conversionSeconds;
  const char* settlingText;
};
void PrintTo(const ClassCase& c, std::ostream* os) { *os << "calibrationTime " << c.calibrationTime; }

class ClockClassTest : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClockClassTest, BoundariesSelectTheRightRow) {
  const ClassCase& c = GetParam();
  EXPECT_EQ(ClockClassOf(c.calibrationTime), c.clockClass);
  const ClockClassInfo& info = ClockClassInfoFor(c.calibrationTime);
  EXPECT_EQ(info.settlingMs, c.settlingMs);
  // Wrapped in std::string because EXPECT_EQ on two const char* would compare addresses, not text.
  EXPECT_EQ(std::string(info.name), c.name);
  EXPECT_EQ(info.windowLength, c.window);
  EXPECT_EQ(info.conversionSeconds, c.conversionSeconds);
  EXPECT_EQ(std::string(info.settlingText), c.settlingText);
}

const ClassCase kFast{0, ClockClass::k3_58MHz, 142, "3.58 MHz", 200, 1.0 / 3500, "142 milliseconds"};
const ClassCase kMiddle{0, ClockClass::k895kHz, 568, "895 KHz", 100, 1.0 / 874, "568 milliseconds"};
const ClassCase kSlow{0, ClockClass::k224kHz, 2270, "224 KHz", 40, 1.0 / 218, "2270 milliseconds"};

ClassCase At(uint32_t calibrationTime, ClassCase row) {
  row.calibrationTime = calibrationTime;
  return row;
}

// The two thresholds close on different sides: 1500 still gives the fast row, while 5000 already
// gives the slow one. UINT32_MAX shows that the slowest class has no upper limit.
INSTANTIATE_TEST_SUITE_P(Thresholds, ClockClassTest,
                         ::testing::Values(At(0, kFast), At(1500, kFast), At(1501, kMiddle), At(4999, kMiddle),
                                           At(5000, kSlow), At(UINT32_MAX, kSlow)));

TEST(ClockClassConstants, ConversionTimesAreTheExactReciprocals) {
  EXPECT_EQ(InfoOf(ClockClass::k3_58MHz).conversionSeconds, 0.00028571428571428574);
  EXPECT_EQ(InfoOf(ClockClass::k895kHz).conversionSeconds, 0.0011441647597254005);
  EXPECT_EQ(InfoOf(ClockClass::k224kHz).conversionSeconds, 0.0045871559633027525);
}

}  // namespace
