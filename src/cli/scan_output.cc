// The text format is the scanning mode's export, byte for byte; the csv one
// starts with the header's comment lines and its header row.
#include "cli/scan_output.h"

#include <cstdio>
#include <string>

#include "cli/scan_csv.h"

namespace {

bool WriteText(int fd, const ScanOutput& output, int stallLimitMs) {
  return WriteScanLines(fd, output.data, stallLimitMs);
}

// Blank-separated, so that every comment line is a single csv field.
std::string CodeList(const std::vector<uint32_t>& codes) {
  std::string list;
  for (size_t p = 0; p < codes.size(); ++p) {
    if (p > 0) list += ' ';
    list += std::to_string(codes[p]);
  }
  return list;
}

bool WriteCsv(int fd, const ScanOutput& output, int stallLimitMs) {
  const ScanHeader& header = output.header;
  HeaderLines lines = CsvHeaderLines(header.run);
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.6f Hz", header.rateHz);
  lines.push_back({"rate", rate});
  lines.push_back({"delay", std::to_string(header.delayMs) + " ms"});
  lines.push_back({"codes", CodeList(header.codes)});
  lines.push_back({"scans", std::to_string(header.completed) + " of " + std::to_string(header.scans) +
                                " (" + header.end + ")"});
  const std::string head = CommentLines(lines) +
                           CsvHeaderRow(header.codes.data(), static_cast<uint32_t>(header.codes.size()));
  return WriteScanCsv(fd, head, output.data, output.scanPeriodMs, stallLimitMs);
}

}  // namespace

const ScanFormat kScanFormats[2] = {
    {OutputFormat::kText, "the scanning mode's export format", WriteText},
    {OutputFormat::kCsv, "'#' comment lines, then scan,time_s,code_<c>_mV,... rows", WriteCsv},
};
