// The board's description: the three scalings of a code, each with its own
// factors and its own test of the range, and where a board can sit.
#include "board/model786.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadingVolts, FactorsAsWrittenAndOnly128IsBipolar) {
  EXPECT_EQ(ReadingVolts(0, 128), -5.0);
  EXPECT_EQ(ReadingVolts(0, 0), 0.0);
  EXPECT_EQ(ReadingVolts(1048575, 128), 1048575.0 * 9.536743e-6 - 5.0);
  EXPECT_EQ(ReadingVolts(1048575, 0), 1048575.0 * 4.768372e-6);
  // An averaged reading keeps its fraction.
  EXPECT_EQ(ReadingVolts(2.5, 0), 2.5 * 4.768372e-6);
  // Any other range code reads as unipolar here.
  EXPECT_EQ(ReadingVolts(524288, 1), ReadingVolts(524288, 0));
}

TEST(ScanMillivolts, FactorsAsWrittenAndAnyNonzeroRangeIsBipolar) {
  EXPECT_EQ(ScanMillivolts(0, 128), -5000.0);
  EXPECT_EQ(ScanMillivolts(0, 0), 0.0);
  EXPECT_EQ(ScanMillivolts(1048575, 128), 1048575.0 * 0.009536743 - 5000.0);
  EXPECT_EQ(ScanMillivolts(1048575, 0), 1048575.0 * 0.004768372);
  EXPECT_LT(ScanMillivolts(524288, 128), 0.0);  // not 10000 / 2^20: just below zero
  EXPECT_GT(ScanMillivolts(524288, 128), -0.0001);
  EXPECT_EQ(ScanMillivolts(524288, 1), ScanMillivolts(524288, 128));
}

TEST(NoiseCountsPerMillivolt, ReciprocalsOfTheCountSizeAndOnly128IsBipolar) {
  EXPECT_EQ(NoiseCountsPerMillivolt(128), 104.8576018038863);
  EXPECT_EQ(NoiseCountsPerMillivolt(0), 209.7151816175416);
  EXPECT_EQ(NoiseCountsPerMillivolt(1), NoiseCountsPerMillivolt(0));
  EXPECT_NEAR(NoiseCountsPerMillivolt(128) * 0.009536743, 1.0, 1e-12);
  EXPECT_NEAR(NoiseCountsPerMillivolt(0) * 0.004768372, 1.0, 1e-12);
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
