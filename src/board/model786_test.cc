// The board's description: the three scalings of a code, each with its own
// factors and its own test of the range, and where a board can sit.
#include "board/model786.h"

#include <gtest/gtest.h>

namespace {

// The figures are those the documentation gives (adc786 info's ranges: -5 V
// to 4.999990 V, 0 V to 4.999996 V), to the last digit the factors carry.
TEST(ReadingVolts, TheDocumentedRangesAndOnly128IsBipolar) {
  EXPECT_EQ(ReadingVolts(0, 128), -5.0);
  EXPECT_EQ(ReadingVolts(0, 0), 0.0);
  EXPECT_NEAR(ReadingVolts(1048575, 128), 4.999990291225, 1e-12);
  EXPECT_NEAR(ReadingVolts(1048575, 0), 4.9999956699, 1e-12);
  EXPECT_NEAR(ReadingVolts(524288, 128), -0.000000086016, 1e-13);  // not 0: 9.536743 uV is not 10 V / 2^20
  // An averaged reading keeps its fraction.
  EXPECT_NEAR(ReadingVolts(2.5, 0), 0.00001192093, 1e-15);
  // Any other range code reads as unipolar here.
  EXPECT_EQ(ReadingVolts(524288, 1), ReadingVolts(524288, 0));
}

TEST(ScanMillivolts, TheDocumentedRangesAndAnyNonzeroRangeIsBipolar) {
  EXPECT_EQ(ScanMillivolts(0, 128), -5000.0);
  EXPECT_EQ(ScanMillivolts(0, 0), 0.0);
  EXPECT_NEAR(ScanMillivolts(1048575, 128), 4999.990291225, 1e-9);
  EXPECT_NEAR(ScanMillivolts(1048575, 0), 4999.9956699, 1e-9);
  EXPECT_LT(ScanMillivolts(524288, 128), 0.0);  // not 10000 / 2^20: just below zero
  EXPECT_GT(ScanMillivolts(524288, 128), -0.0001);
  EXPECT_EQ(ScanMillivolts(524288, 1), ScanMillivolts(524288, 128));
}

TEST(NoiseCountsPerMillivolt, ReciprocalsOfTheCountSizeAndOnly128IsBipolar) {
  EXPECT_EQ(NoiseCountsPerMillivolt(128), 104.8576018038863);
  EXPECT_EQ(NoiseCountsPerMillivolt(0), 209.7151816175416);
  EXPECT_EQ(NoiseCountsPerMillivolt(1), NoiseCountsPerMillivolt(0));
}

TEST(BoardAddresses, ElevenBasesFrom544AndTheirPortsUpTo627) {
  EXPECT_EQ((kLastAdcAddress - kFirstAdcAddress) / kAdcAddressStep + 1, 11u);
  EXPECT_EQ(kFirstBoardPort, 544u);
  EXPECT_EQ(kLastBoardPort, 627u);
  EXPECT_EQ((kDefaultAdcAddress - kFirstAdcAddress) % kAdcAddressStep, 0u);
}

TEST(ControlCodeTable, TheCompletedScansComeAfterTheLastPointsWrapAround) {
  EXPECT_EQ(kControlCodeEntries, 34u);
  EXPECT_EQ(kCompletedScansEntry, 33u);
  EXPECT_EQ(kMaxControlCode, 31u);
}

}  // namespace
