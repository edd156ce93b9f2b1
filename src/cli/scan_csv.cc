// Written in large blocks, as the text export is, so that a long run's file
// takes no longer to write than the text one.
#include "cli/scan_csv.h"

#include <cstdio>

#include "board/model786.h"
#include "cli/run_header.h"
#include "scan/scan_text.h"

namespace {

constexpr size_t kBlockBytes = 1 << 20;

}  // namespace

std::string CsvHeaderRow(const uint32_t* codes, uint32_t points) {
  std::string row = "scan,time_s";
  for (uint32_t p = 0; p < points; ++p) row += ",code_" + std::to_string(codes[p]) + "_mV";
  return row + "\n";
}

bool WriteScanCsv(int fd, const std::string& head, const ScanData& data, double scanPeriodMs,
                  int stallLimitMs) {
  std::string block = head;
  block.reserve(kBlockBytes + 4096);
  for (uint32_t s = 0; s < data.scans; ++s) {
    char start[48];
    std::snprintf(start, sizeof start, "%lu,%.6f", static_cast<unsigned long>(s) + 1,
                  static_cast<double>(s) * scanPeriodMs / 1000.0);
    block += start;
    const uint32_t* codes = data.codes + static_cast<size_t>(s) * data.pointsPerScan;
    for (uint32_t p = 0; p < data.pointsPerScan; ++p) {
      block += ',';
      AppendMillivolts(block, ScanMillivolts(codes[p], data.polarity));
    }
    block += '\n';
    if (block.size() >= kBlockBytes) {
      if (!WriteFully(fd, block.data(), block.size(), stallLimitMs)) return false;
      block.clear();
    }
  }
  return WriteFully(fd, block.data(), block.size(), stallLimitMs);
}
