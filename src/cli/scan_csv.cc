// The millivolt text is the export's own (measure/scan_text.h) less its
// padding and a zero's sign (cli/value_text.h), and the number and time are made without printf's format
// parsing for all but the time's fraction.
#include "cli/scan_csv.h"

#include <cstdio>
#include <map>

#include "board/model786.h"
#include "board/scan_acquisition.h"
#include "cli/run_header.h"

std::string CsvHeaderRow(const uint32_t* codes, uint32_t points, RecordingUnit unit) {
  std::string row = "scan,time_s";
  std::map<uint32_t, int> seen;
  for (uint32_t p = 0; p < points; ++p) {
    const int count = ++seen[codes[p]];
    row += ",code_" + std::to_string(codes[p]) + "_" + UnitName(unit);
    if (count > 1) row += "_" + std::to_string(count);
  }
  return row + "\n";
}

void AppendCsvRow(std::string& out, int64_t number, int64_t startMicros, const uint32_t* codes, uint32_t points,
                  const ValueText& text) {
  char start[64];
  // Before scan 1 (kept from before a crossing) a time is negative.
  const uint64_t magnitude = startMicros < 0 ? uint64_t{0} - static_cast<uint64_t>(startMicros)
                                             : static_cast<uint64_t>(startMicros);
  const int length = std::snprintf(start, sizeof start, "%lld,%s%llu.%06llu", static_cast<long long>(number),
                                   startMicros < 0 ? "-" : "", static_cast<unsigned long long>(magnitude / 1000000),
                                   static_cast<unsigned long long>(magnitude % 1000000));
  out.append(start, length > 0 ? static_cast<size_t>(length) : 0);
  for (uint32_t p = 0; p < points; ++p) {
    out += ',';
    AppendCodeValue(out, text, static_cast<double>(codes[p]));
  }
  out += '\n';
}

std::string CsvLateLine(uint64_t late, double mostLateMicros, double rateHz) {
  char line[160];
  std::snprintf(line, sizeof line, "# late: %llu scan%s more than %g ms after %s grid time, the latest by %.3f ms\n",
                static_cast<unsigned long long>(late), late == 1 ? "" : "s", LateScanMicros(1e6 / rateHz) / 1000.0,
                late == 1 ? "its" : "their", mostLateMicros / 1000.0);
  return line;
}
