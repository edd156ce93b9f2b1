#include "chart/reduced_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

uint64_t CountOf(const std::vector<ReadingSpan>& columns) {
  uint64_t count = 0;
  for (const ReadingSpan& column : columns) count += column.count;
  return count;
}

TEST(ReadingSpan, MergedHalvesGiveTheWholeFigures) {
  ReadingSpan whole, first, second;
  for (int i = 0; i < 1000; ++i) {
    const double reading = 1250.0 + 0.01 * std::sin(i * 0.37);
    AddToSpan(whole, reading);
    AddToSpan(i < 300 ? first : second, reading);
  }
  MergeSpans(first, second);
  EXPECT_EQ(first.count, 1000u);
  EXPECT_DOUBLE_EQ(first.minimum, whole.minimum);
  EXPECT_DOUBLE_EQ(first.maximum, whole.maximum);
  EXPECT_DOUBLE_EQ(first.first, whole.first);
  EXPECT_DOUBLE_EQ(first.last, whole.last);
  EXPECT_NEAR(first.mean, whole.mean, 1e-9);
  EXPECT_NEAR(DeviationOf(first), DeviationOf(whole), 1e-9);
  EXPECT_NEAR(DeviationOf(whole), 0.01 / std::sqrt(2.0), 2e-4);
}

// A million scans at 1 kHz into 64 buckets: a single reading of 5 V among
// flat ones survives every doubling, in the column of its time.
TEST(ReducedRun, OneSpikeAmongAMillionScansIsKept) {
  ReducedRun run = MakeWholeRun(2, 64);
  for (int scan = 0; scan < 1000000; ++scan) {
    const double time = scan * 1e-3;
    const double readings[2] = {scan == 777777 ? 5000.0 : 1.0, -1.0};
    AddScan(run, time, readings);
  }
  EXPECT_LE(run.codes[0].size(), 64u);
  const std::vector<ReadingSpan> columns = ColumnsOf(run, 0, 0.0, 999.999, 10);
  EXPECT_EQ(CountOf(columns), 1000000u);
  for (size_t i = 0; i < columns.size(); ++i)
    EXPECT_EQ(columns[i].maximum, i == 7 ? 5000.0 : 1.0) << "column " << i;
  EXPECT_EQ(SpanOf(run, 1, 0.0, 1000.0).maximum, -1.0);
}

// Each bucket lands in exactly one column, whatever the columns' edges.
TEST(ReducedRun, ColumnsShareOutEveryReadingInTheirSpan) {
  ReducedRun run = MakeWholeRun(1, 1000);
  for (int scan = 0; scan < 5000; ++scan) {
    const double reading = scan;
    AddScan(run, scan * 0.01, std::span(&reading, 1));
  }
  for (const size_t columns : {1u, 7u, 80u, 333u, 2000u}) {
    const std::vector<ReadingSpan> spread = ColumnsOf(run, 0, 0.0, 49.99, columns);
    EXPECT_EQ(CountOf(spread), 5000u) << columns;
    double before = -1.0;
    for (const ReadingSpan& column : spread) {
      if (column.count == 0) continue;
      EXPECT_GT(column.minimum, before) << "columns in time order, " << columns;
      before = column.maximum;
    }
  }
  // A part of the run: only what falls in it, give or take a bucket.
  const ReadingSpan part = SpanOf(run, 0, 10.0, 20.0);
  EXPECT_NEAR(part.minimum, 1000.0, 10.0);
  EXPECT_NEAR(part.maximum, 2000.0, 10.0);
}

TEST(ReducedRun, AWindowKeepsTheLatestSeconds) {
  ReducedRun run = MakeWindowRun(1, 100, 10.0);
  for (int scan = 0; scan <= 6000; ++scan) {
    const double reading = scan;
    AddScan(run, scan * 0.01, std::span(&reading, 1));  // 60 s at 100 scans/s
  }
  EXPECT_DOUBLE_EQ(ShownTo(run), 60.0);
  EXPECT_DOUBLE_EQ(ShownFrom(run), 50.0);
  const ReadingSpan shown = SpanOf(run, 0, ShownFrom(run), ShownTo(run));
  EXPECT_NEAR(shown.minimum, 5000.0, 10.0);
  EXPECT_EQ(shown.maximum, 6000.0);
  EXPECT_LE(run.codes[0].size(), 100u);
  // A pause longer than the window leaves only what came after it.
  const double late = -7.0;
  AddScan(run, 500.0, std::span(&late, 1));
  const ReadingSpan after = SpanOf(run, 0, ShownFrom(run), ShownTo(run));
  EXPECT_EQ(after.count, 1u);
  EXPECT_EQ(after.minimum, -7.0);
}

}  // namespace
