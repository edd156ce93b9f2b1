// The millivolt text is the export's own (measure/scan_text.h) less its
// padding and a zero's sign (cli/value_text.h), and the number and time are made without printf's format
// parsing for all but the time's fraction.
#include "cli/scan_csv.h"

#include <cstdio>
#include <map>

#include "board/model786.h"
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

void AppendCsvRow(std::string& out, int64_t number, double scanPeriodMs, const uint32_t* codes, uint32_t points,
                  const ValueText& text) {
  char start[64];
  const int length = std::snprintf(start, sizeof start, "%lld,%.6f", static_cast<long long>(number),
                                   static_cast<double>(number - 1) * scanPeriodMs / 1000.0);
  out.append(start, length > 0 ? static_cast<size_t>(length) : 0);
  for (uint32_t p = 0; p < points; ++p) {
    out += ',';
    AppendCodeValue(out, text, static_cast<double>(codes[p]));
  }
  out += '\n';
}
