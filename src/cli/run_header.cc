// A run's header and description, from the settings it took.

#include "cli/run_header.h"

#include <time.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/clock_class.h"
#include "board/model786.h"
#include "cli/shared_options.h"
#include "measure/scan_text.h"

// The millivolt text is the export's own (the same rounding as its
// "%8.3lf"), less the blanks that pad it to eight columns.
std::string Iso8601(std::chrono::system_clock::time_point when) {
  // The date and the printed fraction both come from this one count, so they belong to the same
  // instant: 1500 ms gives second 1 and fraction 500.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  const time_t seconds = static_cast<time_t>(millis / 1000);
  tm local{};
  // Fills the caller's own struct rather than a shared one, and also sets the tm_gmtoff used for
  // the offset below.
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is in seconds east of UTC. The sign is split off first, as / and % on a negative
  // number would put a minus in both fields: -12600 s is -210 min, magnitude 210, printed as
  // -03:30.
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03lld%c%02ld:%02ld", date, static_cast<long long>(millis % 1000),
                offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

RunHeader RunHeaderOf(const char* command, std::chrono::system_clock::time_point start,
                      const Configuration& cfg) {
  // The record keeps the command pointer, not a copy of the text, so the string must outlive it.
  // started is left empty, which CsvHeaderLines takes as a run that did not wait.
  return {.command = command,
          .start = start,
          .address = cfg.adcAddress,
          .clock = ClockClassInfoFor(cfg.calibrationTime).name,
          .range = RangeName(cfg.polarity),
          .averaging = cfg.averaging,
          .started = {}};
}

HeaderLines CsvHeaderLines(const RunHeader& header) {
  // The order here is the order written, and the insertion below counts on it: begin() + 2 puts
  // "started" right after "start" and before "address".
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
  // Values go in as they are, so one holding a line break would continue on a line without the
  // leading "#".
  for (const auto& [key, value] : lines) text += "# " + key + ": " + value + "\n";
  return text;
}

void AppendMillivolts(std::string& out, double millivolts) {
  char text[kMaxFixedText];
  // The text is bounded by the returned end, so no terminating zero is needed. A value of 5 comes
  // padded as "   5.000" and loses three blanks; "-4999.990" already fills more than eight columns
  // and loses none.
  const char* end = AppendFixed3(text, millivolts);
  const char* start = text;
  while (start < end && *start == ' ') ++start;
  out.append(start, end);
}

// Plain words rather than the csv header's keys: the line is for the
// person who reads a script's log.
namespace {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string ChannelOf(uint32_t code) {
  return "channel " + std::to_string(code >> 4 & 1) + " sub " + std::to_string(code & kSubChannelBits);
}

// "1.5", "0.25", "3.32", "1000": three significant digits, whole from 100 up.
std::string Short(double value) { return Format(value >= 100 ? "%.0f" : "%.3g", value); }

}  // namespace

// The unit is chosen from the unrounded time, so a value just under a limit can round up to it:
// 7199 s is still below 7200 and shows as "about 120 min", not as 2.0 h.
std::string AboutDuration(double seconds) {
  if (seconds < 1) return "about " + Format("%.2g", seconds) + " s";
  if (seconds < 120) return "about " + Format("%.0f", seconds) + " s";
  if (seconds < 7200) return "about " + Format("%.0f", seconds / 60) + " min";
  if (seconds < 172800) return "about " + Format("%.1f", seconds / 3600) + " h";
  return "about " + Format("%.1f", seconds / 86400) + " days";
}

std::string ReadDescription(const Configuration& cfg, uint32_t intervalMs, std::optional<uint64_t> count,
                            std::optional<double> seconds, double conversionSeconds) {
  const uint32_t code = cfg.channelCode & kInputBits;
  std::string text = "code " + std::to_string(code) + " (" + ChannelOf(code) + "), " + RangeName(cfg.polarity) +
                     ", averaging " + std::to_string(cfg.averaging) + ", ";
  text += intervalMs > 0 ? "every " + std::to_string(intervalMs) + " ms" : "back to back";
  // A reading takes its conversions; an interval, when longer, paces them.
  const double reading = cfg.averaging * conversionSeconds;
  // The longer of the two sets the pace: 256 conversions at 1/3500 s take about 73 ms, so an
  // interval of 1 ms changes nothing, while one of 100 ms does. It must be above 0 when a time is
  // given, as that time is divided by it.
  const double period = std::max(reading, intervalMs / 1000.0);
  if (count) {
    const double length = static_cast<double>(*count - 1) * period + reading;
    return text + ", " + std::to_string(*count) + (*count == 1 ? " reading, " : " readings, ") +
           AboutDuration(length);
  }
  if (seconds) {
    const double readings = std::max(1.0, std::round(*seconds / period));
    return text + ", about " + Format("%.0f", readings) + (readings == 1 ? " reading, " : " readings, ") +
           AboutDuration(*seconds);
  }
  return text + ", until stopped";
}

std::string ScanDescription(const Configuration& cfg, uint64_t scans, double runSeconds) {
  std::string text = std::to_string(cfg.pointsPerScan) + (cfg.pointsPerScan == 1 ? " point (" : " points (");
  // Data points are numbered from 1, so the loop includes pointsPerScan itself.
  for (uint32_t p = 1; p <= cfg.pointsPerScan; ++p) {
    const uint32_t code = cfg.PointCode(p) & kInputBits;
    text += (p > 1 ? ", code " : "code ") + std::to_string(code) + ": " + ChannelOf(code);
  }
  text += "), " + std::string(RangeName(cfg.polarity)) + ", averaging " + std::to_string(cfg.averaging) + ", " +
          Short(cfg.scanRate) + " scans/s, ";
  if (scans == 0) return text + "until stopped";
  return text + std::to_string(scans) + (scans == 1 ? " scan, " : " scans, ") + AboutDuration(runSeconds);
}

std::string RateAtMost(double rate) {
  // The rate must be above 0 for the logarithm. The exponent gives the decimals that make four
  // digits: 853.6 has exponent 2 and gets one decimal, 0.8766 has exponent -1 and gets four. From
  // 1000 up there are none, so 12345.6 shows all its whole digits.
  const int exponent = static_cast<int>(std::floor(std::log10(rate)));
  const int decimals = exponent >= 3 ? 0 : 3 - exponent;
  const double scale = std::pow(10.0, decimals);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::floor(rate * scale) / scale);
  return text;
}
