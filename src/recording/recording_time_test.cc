/*
 * Checks that one instant written with two offsets gives the same epoch seconds, that the offset
 * keeps its sign, and that incomplete or malformed times are refused.
 */
#include "recording/recording_time.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingTime, ReadsTheStartWithItsOffset) {
  double seconds = 0.0;
  ASSERT_TRUE(ParseRecordingStart("2027-01-03T15:25:11.106+00:00", seconds));
  EXPECT_DOUBLE_EQ(seconds, 1798989911.106);
  ASSERT_TRUE(ParseRecordingStart("2027-01-03T16:25:11.106+01:00", seconds));
  EXPECT_DOUBLE_EQ(seconds, 1798989911.106);
  // No fraction is needed, and a negative offset puts UTC later than local time: 0 + 1800.
  ASSERT_TRUE(ParseRecordingStart("1970-01-01T00:00:00-00:30", seconds));
  EXPECT_DOUBLE_EQ(seconds, 1800.0);
  long offset = 0;
  ASSERT_TRUE(RecordingStartOffset("2027-01-03T16:25:11.106-05:30", offset));
  EXPECT_EQ(offset, -19800);
  for (const char* bad : {"", "2027-01-03", "2027-01-03T15:25:11", "2027-13-03T15:25:11+00:00",
                          "2027-01-03T15:25:11.+00:00", "2027-01-03 15:25:11+00:00"})
    EXPECT_FALSE(ParseRecordingStart(bad, seconds)) << bad;
}

}  // namespace
