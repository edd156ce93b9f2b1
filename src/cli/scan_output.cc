// A scan's text, csv and end, each written as the run goes.

#include "cli/scan_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "board/model786.h"
#include "cli/cli_report.h"
#include "cli/run_header.h"
#include "cli/stats_text.h"
#include "measure/scan_text.h"

// The millivolt text is the export's own (measure/scan_text.h) less its
// padding and a zero's sign (cli/value_text.h), and the number and time are made without printf's format
// parsing for all but the time's fraction.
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
  const uint64_t magnitude =
      startMicros < 0 ? uint64_t{0} - static_cast<uint64_t>(startMicros) : static_cast<uint64_t>(startMicros);
  const int length = std::snprintf(
      start, sizeof start, "%lld,%s%llu.%06llu", static_cast<long long>(number), startMicros < 0 ? "-" : "",
      static_cast<unsigned long long>(magnitude / 1000000), static_cast<unsigned long long>(magnitude % 1000000));
  out.append(start, length > 0 ? static_cast<size_t>(length) : 0);
  for (uint32_t p = 0; p < points; ++p) {
    out += ',';
    AppendCodeValue(out, text, static_cast<double>(codes[p]));
  }
  out += '\n';
}

std::string CsvLateLine(uint64_t late, double mostLateMicros, double rateHz) {
  char line[160];
  std::snprintf(line, sizeof line,
                "# late: %llu scan%s more than %g ms after %s grid time, the latest by %.3f ms\n",
                static_cast<unsigned long long>(late), late == 1 ? "" : "s",
                LateScanMicros(1e6 / rateHz) / 1000.0, late == 1 ? "its" : "their", mostLateMicros / 1000.0);
  return line;
}

// The text format is the scanning mode's export, line for line; the csv one
// starts with the comment lines known when the run starts and its header
// row, and ends with each point's statistics and a comment line that says
// how the run ended, so that a file cut short by any means shows it by the
// line it lacks. Each format reads back the line it has just written with
// the recording parser and feeds the statistics from it: the figures are
// those of the text as written, the same that adc786 stats finds in it.
namespace {

// Feeds each complete line of text (from `from` on) to the parser.
void ParseLines(RecordingParser& parser, const std::string& text, size_t from) {
  while (from < text.size()) {
    const size_t newline = text.find('\n', from);
    if (newline == std::string::npos) return;
    ParseRecordingLine(parser, std::string_view(text).substr(from, newline - from));
    from = newline + 1;
  }
}

// The statistics of the points, labelled by their codes.
void StartStatistics(const ScanHeader& header, const RecordingParser& parser) {
  if (header.statistics == nullptr) return;
  StartRecordingStatistics(*header.statistics, parser.header);
  header.statistics->codes.clear();
  for (uint32_t code : header.codes) header.statistics->codes.push_back(std::to_string(code));
  header.statistics->unipolar = header.polarity == 0;
  header.statistics->columns.assign(header.codes.size(), RunStatistics{});
}

class TextFormat : public StreamFormat {
 public:
  explicit TextFormat(const ScanHeader& header)
      : header_(header), points_(static_cast<uint32_t>(header.codes.size())) {}
  void Begin(std::string&) override {}
  void Scan(uint64_t number, int64_t startMicros, const uint32_t* codes, std::string& out) override {
    char line[kMaxScanLine];
    const int64_t shown =
        static_cast<int64_t>(number) - (header_.numberShift != nullptr ? *header_.numberShift : 0);
    const char* end =
        AppendScanLine(line, shown > 0 ? static_cast<uint64_t>(shown) : 1, codes, points_, header_.polarity);
    if (shown > 0) {
      out.append(line, static_cast<size_t>(end - line));
    } else {
      // A scan from before the crossing: its number as the export writes
      // one ("%-5ld "), and the values as scan 1's line has them.
      char number_[32];
      std::snprintf(number_, sizeof number_, "%-5lld ", static_cast<long long>(shown));
      out += number_;
      out.append(line + 6, static_cast<size_t>(end - line - 6));
    }
    if (header_.statistics == nullptr) return;
    if (ParseRecordingLine(parser_, std::string_view(line, static_cast<size_t>(end - line - 1))) !=
        LineKind::kRow)
      return;
    // Once: a run in bursts numbers each burst from 1, and its statistics
    // are the whole run's.
    if (!started_) StartStatistics(header_, parser_);
    started_ = true;
    // The export carries no time; the run knows when each scan started.
    AddRecordingRow(*header_.statistics, parser_.values, static_cast<double>(startMicros) * 1e-6);
  }
  void End(uint64_t, const std::string&, std::string&) override {}

 private:
  ScanHeader header_;
  uint32_t points_;
  RecordingParser parser_;
  bool started_ = false;
};

// Blank-separated, so that every comment line is a single csv field.
std::string CodeList(const std::vector<uint32_t>& codes) {
  std::string list;
  for (size_t p = 0; p < codes.size(); ++p) {
    if (p > 0) list += ' ';
    list += std::to_string(codes[p]);
  }
  return list;
}

class CsvFormat : public StreamFormat {
 public:
  explicit CsvFormat(const ScanHeader& header) : header_(header) {}
  void Begin(std::string& out) override {
    const size_t from = out.size();
    RunHeader run = header_.run;
    run.started = header_.started;
    HeaderLines lines = CsvHeaderLines(run);
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.6f Hz", header_.rateHz);
    lines.push_back({"rate", rate});
    lines.push_back({"delay", std::to_string(header_.delayMs) + " ms"});
    lines.push_back({"codes", CodeList(header_.codes)});
    lines.push_back({"scans", header_.scans > 0 ? std::to_string(header_.scans) : "until stopped"});
    out += CommentLines(lines);
    out += CsvHeaderRow(header_.codes.data(), static_cast<uint32_t>(header_.codes.size()), header_.values.unit);
    ParseLines(parser_, out, from);
    StartStatistics(header_, parser_);
  }
  void Scan(uint64_t number, int64_t startMicros, const uint32_t* codes, std::string& out) override {
    const size_t from = out.size();
    const int64_t shown =
        static_cast<int64_t>(number) - (header_.numberShift != nullptr ? *header_.numberShift : 0);
    AppendCsvRow(out, shown, startMicros, codes, static_cast<uint32_t>(header_.codes.size()), header_.values);
    if (header_.statistics == nullptr) return;
    if (ParseRecordingLine(parser_, std::string_view(out).substr(from, out.size() - from - 1)) == LineKind::kRow)
      AddRecordingRow(*header_.statistics, parser_.values, parser_.row.time);
  }
  void Late(uint64_t late, double mostLateMicros, std::string& out) override {
    out += CsvLateLine(late, mostLateMicros, header_.rateHz);
  }
  void End(uint64_t scans, const std::string& how, std::string& out) override {
    if (header_.statistics != nullptr)
      for (const StatsRow& row : StatsRowsOf(*header_.statistics)) out += StatsCommentLine(row);
    out += "# end: " + std::to_string(scans) + " scans (" + how + ")\n";
  }

 private:
  ScanHeader header_;
  RecordingParser parser_;
};

template <typename Format>
std::unique_ptr<StreamFormat> Make(const ScanHeader& header) {
  return std::make_unique<Format>(header);
}

}  // namespace

const ScanFormat kScanFormats[2] = {
    {OutputFormat::kText, "the scanning mode's export format", Make<TextFormat>},
    {OutputFormat::kCsv,
     "'#' comment lines, then scan,time_s,code_<c>_<unit>,... rows, then a '# stats: ' line a code and "
     "'# end: ...'",
     Make<CsvFormat>},
};

// The format runs on the writer's thread, so the watch costs the run's
// thread nothing; a crossing run asks the run to stop (ScanQueue::AskToStop)
// once it has the scans it wants.
StartedFormat::StartedFormat(StreamFormat& inner, ScanQueue& queue, const StartedScans& settings)
    : inner_(inner), queue_(queue), settings_(settings) {
  if (settings_.when) {
    watch_.emplace(*settings_.when);
    ring_.assign(settings_.pre * settings_.points, 0);
    ringStarts_.assign(settings_.pre, 0);
  } else {
    crossed_ = true;
  }
}

void StartedFormat::Begin(std::string& out) {
  if (settings_.writeBegin) inner_.Begin(out);
  out += settings_.burstLine;
  burstLineDue_ = false;
}

void StartedFormat::Scan(uint64_t number, int64_t startMicros, const uint32_t* codes, std::string& out) {
  // A later burst's output has begun already, and the writer asks for no
  // head: its line comes before its first scan.
  if (burstLineDue_) {
    out += settings_.burstLine;
    burstLineDue_ = false;
  }
  if (!watch_) {
    ++written_;
    inner_.Scan(number, startMicros, codes, out);
    return;
  }
  if (TookAll()) return;
  if (!crossed_) {
    if (!watch_->Crossed(ScanMillivolts(codes[settings_.point], settings_.polarity))) {
      if (settings_.pre == 0) return;
      std::copy(codes, codes + settings_.points,
                ring_.begin() + static_cast<ptrdiff_t>(ringNext_ * settings_.points));
      ringStarts_[ringNext_] = startMicros;
      ringNext_ = (ringNext_ + 1) % settings_.pre;
      if (ringHeld_ < settings_.pre) ++ringHeld_;
      return;
    }
    // The crossing scan is scan 1 and starts at time 0; those kept before
    // it are numbered up to 0, and their times are negative.
    crossed_ = true;
    origin_ = startMicros;
    if (settings_.numberShift != nullptr) *settings_.numberShift = static_cast<int64_t>(ringHeld_);
    for (uint64_t i = 0; i < ringHeld_; ++i) {
      const uint64_t slot = (ringNext_ + settings_.pre - ringHeld_ + i) % settings_.pre;
      inner_.Scan(i + 1, ringStarts_[slot] - origin_, ring_.data() + slot * settings_.points, out);
      ++written_;
    }
  }
  ++after_;
  ++written_;
  inner_.Scan(ringHeld_ + after_, startMicros - origin_, codes, out);
  if (TookAll()) queue_.AskToStop();
}

void StartedFormat::End(uint64_t, const std::string& how, std::string& out) {
  if (last_) inner_.End(total_, how, out);
}

// A failed write outranks every other end: scans were lost, and the status
// says so whatever else stopped the run. A reader of standard output that
// went away is the way a pipeline ends (| head), not a failure.
namespace {

constexpr const char* kCommand = "scan";

unsigned long long Count(uint64_t n) { return static_cast<unsigned long long>(n); }

int StatusOf(const ScanEnd& end) {
  switch (end.run.result) {
    case ScanResult::kComplete:
      return kExitDone;
    case ScanResult::kStoppedByInput:
      return kExitStoppedByInput;
    case ScanResult::kTimedOut:
      return kExitConverterStopped;
    case ScanResult::kStoreFull:
      return kExitError;
    case ScanResult::kLate:
      return kExitLateScan;
    case ScanResult::kConnectionLost:
      return kExitConnectionLost;
    default:
      return end.stopSignal != 0 ? kExitStoppedByRequest : kExitDone;
  }
}

}  // namespace

std::string EndText(const ScanEnd& end) {
  switch (end.run.result) {
    case ScanResult::kComplete:
      return "complete";
    case ScanResult::kStoppedByInput:
      return "stopped by the digital input";
    case ScanResult::kTimedOut:
      return "the converter stopped answering";
    case ScanResult::kStoreFull:
      return "the output could not keep up";
    case ScanResult::kLate:
      return "scan " + std::to_string(end.run.completed + 1) + " was late";
    case ScanResult::kConnectionLost:
      return "the connection to the server was lost";
    default:
      return end.stopSignal != 0 ? std::string("stopped by ") + StopSignalName(end.stopSignal) : "stopped";
  }
}

namespace {

// Late scans, in a run that went on past them: how many, and how late.
void ReportLate(const ScanEnd& end) {
  if (end.run.late == 0 || end.run.result == ScanResult::kLate) return;
  ReportWarning(kCommand,
                "%llu of %llu scans started late, more than %g ms after their time on the rate's grid, the "
                "latest by %.3f ms; time_s gives when each started (--strict-timing ends a run at the first)",
                Count(end.run.late), Count(end.run.completed), LateScanMicros(1e6 / end.rateHz) / 1000.0,
                end.run.mostLateMicros / 1000.0);
}

// The line of how the run ended, first of all that is said of it.
int ReportHowItEnded(const ScanEnd& end, const StreamOutput& output) {
  const char* where = output.name.c_str();
  const uint64_t taken = end.run.completed;
  const uint64_t written = end.written.written;
  if (end.written.failed) {
    const int error = end.written.error;
    // The pipeline's reader has all it wanted: the run's own end decides,
    // and a queue that filled before it left is no failure of ours.
    if (output.standardOutput && error == EPIPE)
      return end.run.result == ScanResult::kStoreFull ? kExitDone : StatusOf(end);
    // A second stop signal gave up an output that took nothing: the run
    // ends as that stop, and the message says what it cost.
    if (error == ETIMEDOUT && end.written.cutShort && end.stopSignal != 0) {
      ReportError(kCommand,
                  "stopped by %s: %llu of %llu scans written to %s; the rest were given up at the "
                  "repeated %s, as nothing read it",
                  StopSignalName(end.stopSignal), Count(written), Count(taken), where,
                  StopSignalName(end.stopSignal));
      return kExitStoppedByRequest;
    }
    if (error == ETIMEDOUT || end.run.result == ScanResult::kStoreFull) {
      ReportError(kCommand, "%s could not keep up: %llu scans taken, %llu written; %s", where, Count(taken),
                  Count(written), WriteFailureAdvice(ETIMEDOUT, output.name).c_str());
    } else {
      ReportError(kCommand, "cannot write to %s (%s): %llu of %llu scans written; %s", where,
                  std::strerror(error), Count(written), Count(taken),
                  WriteFailureAdvice(error, output.name).c_str());
    }
    return kExitError;
  }
  if (end.run.result == ScanResult::kStoreFull) {
    ReportError(kCommand,
                "%s could not keep up: %llu scans taken, %llu written; read it faster, or write to a "
                "file with --output",
                where, Count(taken), Count(written));
    return kExitError;
  }
  if (end.run.result == ScanResult::kComplete) return kExitDone;
  std::string scans = std::to_string(taken);
  if (end.asked > 0) scans += " of " + std::to_string(end.asked);
  const bool begun = output.standardOutput || written > 0 || output.begun;
  if (end.run.result == ScanResult::kLate) {
    ReportError(kCommand,
                "scan %llu started %.3f ms after its time on the rate's grid (more than %g ms; "
                "--strict-timing): %s scans completed, %s %s",
                Count(taken + 1), end.run.mostLateMicros / 1000.0, LateScanMicros(1e6 / end.rateHz) / 1000.0,
                scans.c_str(), begun ? "written to" : "nothing written to", where);
    return StatusOf(end);
  }
  if (end.run.result == ScanResult::kConnectionLost) {
    ReportError(kCommand, "%s: %s scans completed, %s %s; check the server and the network", end.lost.c_str(),
                scans.c_str(), begun ? "written to" : "nothing written to", where);
    return StatusOf(end);
  }
  ReportError(kCommand, "%s: %s scans completed, %s %s", EndText(end).c_str(), scans.c_str(),
              begun ? "written to" : "nothing written to", where);
  return StatusOf(end);
}

}  // namespace

int ReportScanEnd(const ScanEnd& end, const StreamOutput& output) {
  const int status = ReportHowItEnded(end, output);
  ReportLate(end);
  return status;
}
