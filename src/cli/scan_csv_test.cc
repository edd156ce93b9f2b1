// The csv form of a run: header row, grid times and the export's values
// without their padding.
#include "cli/scan_csv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run_header.h"

namespace {

// Writes through the raw descriptor and reads the same temporary file back through the stream. A
// failed write is recorded without ending the test, so the text is still returned.
std::string WrittenBy(const std::string& head, const ScanData& data, double periodMs) {
  FILE* file = std::tmpfile();
  EXPECT_TRUE(WriteScanCsv(fileno(file), head, data, periodMs));
  // Both share one file offset, which the write left at the end; without this the read would find
  // nothing.
  std::rewind(file);
  std::string text;
  // An int keeps EOF distinct from a 0xFF byte.
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(ScanCsv, HeaderRowThenARowPerScanOnTheGrid) {
  const std::vector<uint32_t> codes{0, 1, 524288, 1048575, 524288, 0};
  const uint32_t table[] = {0, 3, 17};
  const std::string head = "# adc786: scan\n" + CsvHeaderRow(table, 3);
  EXPECT_EQ(head, "# adc786: scan\nscan,time_s,code_0_mV,code_3_mV,code_17_mV\n");
  EXPECT_EQ(WrittenBy(head, {codes.data(), 3, 2, 128}, 1000.0 / 3.0),
            head +
                "1,0.000000,-5000.000,-4999.990,-0.000\n"
                "2,0.333333,4999.990,-0.000,-5000.000\n");
  // With 0 in place of 128 the scale starts at zero: code 1 is 5000 / 1048576 = 0.00477 mV, shown
  // as 0.005.
  EXPECT_EQ(WrittenBy("", {codes.data(), 2, 1, 0}, 1.0), "1,0.000000,0.000,0.005\n");
  // No scans: the head stands alone.
  EXPECT_EQ(WrittenBy("h\n", {codes.data(), 2, 0, 0}, 1.0), "h\n");
}

TEST(ScanCsv, AWriteErrorIsReported) {
  // On Linux this device opens normally but fails writes with ENOSPC.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  // 10 points x 100 scans.
  const std::vector<uint32_t> codes(1000, 5);
  EXPECT_FALSE(WriteScanCsv(fd, "h\n", {codes.data(), 10, 100, 128}, 1.0));
  ::close(fd);
}

TEST(RunHeader, CommentLinesAndAnIsoTime) {
  EXPECT_EQ(CommentLines({{"address", "560"}, {"codes", "0,1"}}), "# address: 560\n# codes: 0,1\n");
  const std::string when = Iso8601(std::chrono::system_clock::now());
  // 2026-12-23T17:40:02.123+00:00
  ASSERT_EQ(when.size(), 29u) << when;
  // The clock's value varies, so only the separators' places are checked; the length assertion
  // above keeps these indexes in range.
  EXPECT_EQ(when[4], '-');
  EXPECT_EQ(when[10], 'T');
  EXPECT_EQ(when[19], '.');
  EXPECT_TRUE(when[23] == '+' || when[23] == '-') << when;
  EXPECT_EQ(when[26], ':');
}

}  // namespace
