// One pass in blocks of a megabyte through the line buffer and the parser:
// memory stays one block and the columns' accumulators, whatever the size.
// The bounds become seconds into the run once the header is read, since a
// time of day needs the recording's start.
#include "cli/recording_summary.h"

#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "recording/line_buffer.h"
#include "recording/recording_time.h"

namespace {

constexpr size_t kBlockBytes = 1 << 20;

// "14:30", "14:30:15", "14:30:15.250".
bool ParseTimeOfDay(const std::string& text, double& seconds) {
  unsigned hours = 0;
  unsigned minutes = 0;
  double secs = 0.0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%2u:%2u%n", &hours, &minutes, &used) != 2) return false;
  if (used < static_cast<int>(text.size())) {
    if (text[static_cast<size_t>(used)] != ':') return false;
    char* end = nullptr;
    const char* start = text.c_str() + used + 1;
    if (!(start[0] >= '0' && start[0] <= '9')) return false;
    secs = std::strtod(start, &end);
    if (*end != '\0' || secs >= 60.0) return false;
  }
  if (hours > 23 || minutes > 59) return false;
  seconds = hours * 3600.0 + minutes * 60.0 + secs;
  return true;
}

}  // namespace

// The bound as seconds into the run: a time of day counts from the start's
// own time of day, on the same day or the next.
bool ResolveBound(const RunBound& bound, const RecordingHeader& header, double& seconds, std::string& error) {
  if (!bound.timeOfDay) {
    seconds = bound.seconds;
    return true;
  }
  double start = 0.0;
  long offset = 0;
  if (!ParseRecordingStart(header.start, start) || !RecordingStartOffset(header.start, offset)) {
    error =
        "it says no start time ('# start:'), so a time of day cannot be placed in it; give seconds "
        "into the run";
    return false;
  }
  const double local = std::fmod(start + static_cast<double>(offset), 86400.0);
  seconds = bound.seconds - local;
  if (seconds < 0) seconds += 86400.0;
  return true;
}

bool ParseRunBound(const std::string& text, RunBound& bound, std::string& error) {
  error = "seconds into the run (90, 90s, 30m, 8h, 2d) or a time of day (14:30, 14:30:15)";
  if (text.find(':') != std::string::npos) {
    bound.timeOfDay = true;
    return ParseTimeOfDay(text, bound.seconds);
  }
  bound.timeOfDay = false;
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) return false;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  const std::string unit = end;
  if (unit.empty() || unit == "s") {
  } else if (unit == "m") {
    value *= 60.0;
  } else if (unit == "h") {
    value *= 3600.0;
  } else if (unit == "d") {
    value *= 86400.0;
  } else {
    return false;
  }
  if (!std::isfinite(value) || value < 0) return false;
  bound.seconds = value;
  return true;
}

RecordingSummary SummarizeRecording(int fd, const SummaryRequest& request) {
  RecordingSummary summary;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  RecordingParser parser;
  LineBuffer buffer(kBlockBytes);
  std::vector<size_t> chosen;  // the value columns taken, by position
  std::vector<double> values;
  double from = -INFINITY;
  double to = INFINITY;
  size_t statsLines = 0;
  bool started = false;
  // Once the header is whole: the columns chosen and the bounds placed.
  auto start = [&]() -> bool {
    started = true;
    const RecordingHeader& header = parser.header;
    const bool bounded = request.from || request.to;
    if (bounded && header.form == RecordingForm::kScanText) {
      summary.error =
          "the scan export carries no times, so --from and --to cannot bound it; record with "
          "--format csv";
      return false;
    }
    if (!request.codes.empty() && header.codes.empty()) {
      summary.error = "a text recording does not name its codes, so --codes cannot choose among them";
      return false;
    }
    for (size_t c = 0; c < parser.values.size(); ++c) {
      bool take = request.codes.empty();
      for (uint32_t code : request.codes) take = take || header.codes[c] == code;
      if (take) chosen.push_back(c);
    }
    if (chosen.empty()) {
      summary.error = "it holds none of the codes asked for";
      return false;
    }
    std::string error;
    if (request.from && !ResolveBound(*request.from, header, from, error)) {
      summary.error = error;
      return false;
    }
    if (request.to && !ResolveBound(*request.to, header, to, error)) {
      summary.error = error;
      return false;
    }
    RecordingHeader picked = header;
    picked.codes.clear();
    picked.columns.clear();
    picked.columns.push_back(header.columns.empty() ? "" : header.columns[0]);
    // The value columns come after the number and the time in a csv, after
    // the number or the time in a text recording.
    const size_t first = header.form == RecordingForm::kCsv ? 2 : 1;
    for (size_t c : chosen) {
      if (!header.codes.empty()) picked.codes.push_back(header.codes[c]);
      picked.columns.push_back(header.columns[c + first]);
    }
    StartRecordingStatistics(summary.statistics, picked);
    values.assign(chosen.size(), 0.0);
    return true;
  };
  std::string_view line;
  while (true) {
    const long got = buffer.ReadFrom(fd);
    if (got < 0) {
      summary.error = std::string("cannot read it (") + std::strerror(errno) + ")";
      return summary;
    }
    if (got == 0) break;
    while (buffer.NextLine(line)) {
      const LineKind kind = ParseRecordingLine(parser, line);
      switch (kind) {
        case LineKind::kError:
          summary.error = ErrorText(parser.error);
          return summary;
        case LineKind::kColumns:
          if (!start()) return summary;
          break;
        case LineKind::kRow: {
          if (!started && !start()) return summary;
          const double time = parser.row.time;
          if (!std::isnan(time) && (time < from || time > to)) break;
          for (size_t i = 0; i < chosen.size(); ++i) values[i] = parser.values[chosen[i]];
          AddRecordingRow(summary.statistics, values, time);
          ++summary.rows;
          break;
        }
        case LineKind::kStats: {
          // The run's own count of failed readings, for its column.
          const size_t column = statsLines++;
          for (size_t i = 0; i < chosen.size(); ++i) {
            if (chosen[i] != column) continue;
            for (const auto& [name, value] : parser.stats)
              if (name == "failed")
                summary.statistics.columns[i].failed = std::strtoull(value.c_str(), nullptr, 10);
          }
          break;
        }
        default:
          break;
      }
    }
  }
  if (!buffer.Pending().empty()) {
    summary.cutShort = true;
    summary.cutLine = parser.lines + 1;
  }
  if (!started && parser.header.form == RecordingForm::kUnknown && parser.lines == 0 && !summary.cutShort) {
    summary.error = "it is empty: expected a recording's first line, '# adc786: scan' or '# adc786: read'";
    return summary;
  }
  if (!started) {
    // Header lines and no header row (or a cut first line): a run that
    // ended before its first row was written.
    if (parser.header.form != RecordingForm::kCsv) {
      summary.error = "it holds no whole line: expected a recording";
      return summary;
    }
    summary.error = "it ends before its header row (scan,time_s,...): no rows to take";
    return summary;
  }
  summary.header = parser.header;
  summary.hasEnd = parser.hasEnd;
  summary.end = parser.end;
  return summary;
}
