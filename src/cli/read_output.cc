// The text lines are fixed-width for the eye; the csv ones carry the
// export's millivolt text without its padding, after '#' comment lines and
// a header row.
#include "cli/read_output.h"

#include <cstdio>

#include "board/model786.h"

namespace {

std::string NoHead(const ReadHeader&) { return ""; }

std::string TextLine(int64_t, double seconds, double millivolts) {
  char text[96];
  std::snprintf(text, sizeof text, "%10.6f %10.3f\n", seconds, millivolts);
  return text;
}

std::string CsvHead(const ReadHeader& header) {
  const uint8_t code = header.code;
  HeaderLines lines = CsvHeaderLines(header.run);
  lines.push_back({"interval", std::to_string(header.intervalMs) + " ms"});
  lines.push_back({"code", std::to_string(code) + " (channel " + std::to_string(code >> 4 & 1) +
                               ", sub-channel " + std::to_string(code & kSubChannelBits) + ")"});
  return CommentLines(lines) + "reading,time_s,code_" + std::to_string(code) + "_mV\n";
}

std::string CsvLine(int64_t number, double seconds, double millivolts) {
  char text[96];
  std::snprintf(text, sizeof text, "%lld,%.6f,", static_cast<long long>(number), seconds);
  std::string line = text;
  AppendMillivolts(line, millivolts);
  return line + "\n";
}

}  // namespace

const ReadFormat kReadFormats[2] = {
    {OutputFormat::kText, "time in seconds and millivolts a line", NoHead, TextLine},
    {OutputFormat::kCsv, "'#' comment lines, a header row, then reading,time_s,mV rows", CsvHead,
     CsvLine},
};
