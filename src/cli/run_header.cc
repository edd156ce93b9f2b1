// The millivolt text is the export's own (the same rounding as its
// "%8.3lf"), less the blanks that pad it to eight columns.
#include "cli/run_header.h"

#include <time.h>

#include <cstdio>

#include "board/clock_class.h"
#include "cli/cli_options.h"
#include "measure/scan_text.h"

std::string Iso8601(std::chrono::system_clock::time_point when) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const time_t seconds = static_cast<time_t>(millis / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03lld%c%02ld:%02ld", date,
                static_cast<long long>(millis % 1000), offsetMinutes < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);
  return text;
}

RunHeader RunHeaderOf(const char* command, std::chrono::system_clock::time_point start,
                      const Configuration& cfg) {
  return {.command = command,
          .start = start,
          .address = cfg.adcAddress,
          .clock = ClockClassInfoFor(cfg.calibrationTime).name,
          .range = RangeName(cfg.polarity),
          .averaging = cfg.averaging,
          .started = {}};
}

HeaderLines CsvHeaderLines(const RunHeader& header) {
  HeaderLines lines = {{"adc786", header.command},
                       {"start", Iso8601(header.start)},
                       {"address", std::to_string(header.address)},
                       {"clock", std::string(header.clock) + " class"},
                       {"range", header.range},
                       {"averaging", std::to_string(header.averaging)}};
  // Only a run that waited for its start says how: one that started at once
  // keeps the header it always had.
  if (!header.started.empty()) lines.insert(lines.begin() + 2, {"started", header.started});
  return lines;
}

std::string CommentLines(const HeaderLines& lines) {
  std::string text;
  for (const auto& [key, value] : lines) text += "# " + key + ": " + value + "\n";
  return text;
}

void AppendMillivolts(std::string& out, double millivolts) {
  char text[kMaxFixedText];
  const char* end = AppendFixed3(text, millivolts);
  const char* start = text;
  while (start < end && *start == ' ') ++start;
  out.append(start, end);
}
