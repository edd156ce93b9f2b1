// The text lines are fixed-width for the eye; the csv ones carry the
// value's text without padding, after '#' comment lines and a header row,
// and end as a scan's csv does: a '# stats:' line, then '# end:'.
#include "cli/read_output.h"

#include <cstdio>

#include "board/model786.h"

namespace {

std::string NoHead(const ReadHeader&) { return ""; }

std::string NoEnd(uint64_t, const std::string&, const std::vector<StatsRow>&) { return ""; }

// Millivolts as they always were, "%10.3f"; another unit or more digits
// right-aligned in the same ten columns.
std::string TextLine(int64_t, double seconds, double millivolts, const ValueText& values) {
  char text[96];
  std::snprintf(text, sizeof text, "%10.6f ", seconds);
  std::string value;
  AppendMillivoltValue(value, values, millivolts);
  std::string line = text;
  if (value.size() < 10) line.append(10 - value.size(), ' ');
  return line + value + "\n";
}

std::string CsvHead(const ReadHeader& header) {
  const uint8_t code = header.code;
  HeaderLines lines = CsvHeaderLines(header.run);
  lines.push_back({"interval", std::to_string(header.intervalMs) + " ms"});
  lines.push_back({"code", std::to_string(code) + " (channel " + std::to_string(code >> 4 & 1) +
                               ", sub-channel " + std::to_string(code & kSubChannelBits) + ")"});
  return CommentLines(lines) + "reading,time_s,code_" + std::to_string(code) + "_" +
         UnitName(header.values.unit) + "\n";
}

std::string CsvLine(int64_t number, double seconds, double millivolts, const ValueText& values) {
  char text[96];
  std::snprintf(text, sizeof text, "%lld,%.6f,", static_cast<long long>(number), seconds);
  std::string line = text;
  AppendMillivoltValue(line, values, millivolts);
  return line + "\n";
}

std::string CsvEnd(uint64_t readings, const std::string& how, const std::vector<StatsRow>& stats) {
  std::string text;
  for (const StatsRow& row : stats) text += StatsCommentLine(row);
  return text + "# end: " + std::to_string(readings) + " readings (" + how + ")\n";
}

}  // namespace

const ReadFormat kReadFormats[2] = {
    {OutputFormat::kText, "time in seconds and the value (millivolts unless --units) a line", NoHead, TextLine,
     NoEnd},
    {OutputFormat::kCsv,
     "'#' comment lines, a header row, then reading,time_s,code_<c>_<unit> rows, a '# stats: ' line and "
     "'# end: ...'",
     CsvHead, CsvLine, CsvEnd},
};
