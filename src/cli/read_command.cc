// The readings are taken as the polled mode's are (measure/reading.h), on
// the channel byte after the settling wait, in millivolts. Each line is flushed as it is printed, so
// that a plotter at the other end of a pipe sees it at once.
#include "cli/read_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "board/clock.h"
#include "board/clock_class.h"
#include "board/converter.h"
#include "board/model786.h"
#include "cli/board_session.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/exit_status.h"
#include "cli/read_output.h"
#include "cli/recording_statistics.h"
#include "cli/run_description.h"
#include "cli/run_header.h"
#include "cli/run_output.h"
#include "cli/stats_text.h"
#include "cli/standard_streams.h"
#include "cli/stop_signals.h"
#include "cli/value_checks.h"
#include "cli/write_failure.h"
#include "measure/reading.h"
#include "recording/recording_parser.h"
#include "settings/configuration.h"
#include "stream/stream_output.h"

namespace {

constexpr const char* kCommand = "read";
// Sleeps between readings are cut into slices this long, so that a stop
// request is answered within one.
constexpr uint64_t kSleepSliceMicros = 50'000;

// The run's times are on the board's clock (board/clock.h), the one its
// settling and ready waits run on, so that a test's fake clock runs them too.
double SecondsSince(uint64_t startMicros) { return static_cast<double>(TickMicros() - startMicros) / 1e6; }

// start + seconds, or the end of the time line for a run longer than it.
uint64_t MicrosAfter(uint64_t startMicros, double seconds) {
  const double micros = seconds * 1e6;
  if (micros >= static_cast<double>(UINT64_MAX - startMicros)) return UINT64_MAX;
  return startMicros + static_cast<uint64_t>(micros);
}

// Sleeps until the deadline or a stop request.
void SleepUntil(uint64_t deadlineMicros) {
  for (;;) {
    const uint64_t now = TickMicros();
    if (now >= deadlineMicros || StopRequested()) return;
    SleepUntilMicros(std::min(deadlineMicros, now + kSleepSliceMicros));
  }
}

// Where the lines go: standard output, flushed line by line as it always
// was, or the --output file, written as each line is made and forced to
// the disk every half second, as a scan's is.
class ReadOutput {
 public:
  explicit ReadOutput(StreamOutput& output) : output_(output) {}

  // False when the output cannot take more; failedWrite is then the failed
  // write's errno, or left 0 when the reader at the other end of a pipe went
  // away or a stop request cut a write short.
  bool Emit(const std::string& text, int& failedWrite) {
    if (output_.standardOutput) {
      if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
      const int error = errno;
      if (error != EPIPE && !StopRequested()) failedWrite = error;
      return false;
    }
    size_t written = 0;
    if ((output_.begun || BeginStreamOutput(output_)) &&
        WriteStreamOutput(output_, text.data(), text.size(), StopPatience(), written)) {
      const uint64_t now = TickMicros();
      if (now - lastSync_ >= kSyncMicros) {
        lastSync_ = now;
        if (!SyncStreamOutput(output_)) {
          failedWrite = errno;
          return false;
        }
      }
      return true;
    }
    const int error = errno;
    if (error != EPIPE && !StopRequested()) failedWrite = error;
    return false;
  }

 private:
  static constexpr uint64_t kSyncMicros = 500'000;
  // A pipe or terminal named as the output is waited on until a stop.
  static StallPatience StopPatience() {
    return [](uint64_t) { return StopRequested(); };
  }
  StreamOutput& output_;
  uint64_t lastSync_ = 0;
};

// The words of the end line: how the run ended.
std::string HowItEnded(int status) {
  if (status == kExitConverterStopped) return "the converter stopped answering";
  if (status == kExitStoppedByRequest && FirstStopSignal() != 0)
    return std::string("stopped by ") + StopSignalName(FirstStopSignal());
  return "complete";
}

// The run on the board, its lines to output and its statistics to
// standard error; an exit status.
int ReadInto(const ReadOptions& options, const ReadFormat& format, Configuration& cfg, StreamOutput& output) {
  if (!StartBoardDriver(kCommand)) return kExitError;
  if (const int status = PrepareBoard(kCommand, cfg); status != kExitDone) return status;
  if (!options.quiet)
    ReportNote(kCommand, "%s",
               ReadDescription(cfg, options.intervalMs, options.length.scans, options.length.durationSeconds,
                               ClockClassInfoFor(cfg.calibrationTime).conversionSeconds)
                   .c_str());
  // PrepareBoard calibrated in cfg's range; the input settles before the
  // first reading, which a stop request may still forestall.
  ConverterBoard board;
  ReadingState state{cfg.polarity, std::nullopt};
  BringToInput(board, cfg, state);
  if (StopRequested()) {
    ReportStopped(kCommand, "before the first reading");
    return kExitStoppedByRequest;
  }

  ReadOutput out(output);
  const ValueText values = ValueTextFor(options.units, cfg.polarity == kBipolarRange ? kBipolarRange : kUnipolarRange,
                                        cfg.averaging);
  const ReadHeader header{RunHeaderOf(kCommand, std::chrono::system_clock::now(), cfg), options.intervalMs,
                          cfg.channelCode, values};
  // The statistics are those of the lines as written, read back by the
  // recording parser, as adc786 stats reads them from the file.
  RecordingParser parser;
  RecordingStatistics statistics;
  const std::string head = format.head(header);
  for (size_t from = 0; from < head.size();) {
    const size_t newline = head.find('\n', from);
    ParseRecordingLine(parser, std::string_view(head).substr(from, newline - from));
    from = newline + 1;
  }
  StartRecordingStatistics(statistics, parser.header);
  statistics.codes = {std::to_string(cfg.channelCode)};
  statistics.columns.assign(1, RunStatistics{});
  statistics.unit = values.unit;
  statistics.unipolar = values.unipolar;

  int failedWrite = 0;
  int status = kExitDone;
  uint64_t readings = 0;
  const uint64_t start = TickMicros();
  // The run ends at its --duration, also in the middle of an interval.
  const uint64_t end =
      options.length.durationSeconds ? MicrosAfter(start, *options.length.durationSeconds) : UINT64_MAX;
  bool going = head.empty() || out.Emit(head, failedWrite);
  while (going) {
    if (StopRequested()) break;
    if (TickMicros() >= end) break;
    const Reading reading = TakeReading(board, cfg, state);
    if (!reading.Taken()) {
      AddFailedReading(statistics, 0);
      status = kExitConverterStopped;
      break;
    }
    // The time a reading is taken at is when its last conversion was read.
    const double at = SecondsSince(start);
    const std::string line = format.line(readings + 1, at, reading.volts * 1000.0, values);
    // Only a reading that was written counts: one whose line a reader
    // that went away never took is no part of the statistics.
    going = out.Emit(line, failedWrite);
    if (!going) break;
    ++readings;
    if (ParseRecordingLine(parser, std::string_view(line).substr(0, line.size() - 1)) == LineKind::kRow) {
      // read's text names no unit: its values are in the run's.
      if (readings == 1 && parser.header.form == RecordingForm::kReadText) parser.header.unit = values.unit;
      AddRecordingRow(statistics, parser.values, parser.row.time);
    }
    if (options.length.scans && readings >= *options.length.scans) break;
    if (options.intervalMs > 0) {
      const uint64_t next = start + uint64_t{options.intervalMs} * 1000 * readings;
      SleepUntil(std::min(next, end));
    }
  }
  if (StopRequested()) status = kExitStoppedByRequest;
  const double seconds = SecondsSince(start);
  const std::vector<StatsRow> rows = StatsRowsOf(statistics);
  // The end, unless the output could take nothing more.
  if (going) {
    const std::string tail = format.end(readings, HowItEnded(status), rows);
    if (!tail.empty()) out.Emit(tail, failedWrite);
  }
  if (!options.quiet) {
    ReportLine("%llu readings in %.3f s", static_cast<unsigned long long>(readings), seconds);
    std::fputs(StatsTable(rows).c_str(), stderr);
  }
  if (failedWrite != 0) {
    ReportError(kCommand, "cannot write the readings to %s (%s); %s", output.name.c_str(), std::strerror(failedWrite),
                WriteFailureAdvice(failedWrite, output.name).c_str());
    return kExitError;
  }
  if (status == kExitConverterStopped)
    ReportError(kCommand,
                "the converter at address %u stopped answering; check the board and "
                "calibrate it again (adc786 probe)",
                cfg.adcAddress);
  return status;
}

}  // namespace

CLI::App* AddReadCommand(CLI::App& app, ReadOptions& options) {
  CLI::App* read = app.add_subcommand(
      "read", "Polled readings of one input in millivolts, then their noise statistics.");
  options.run.input.emplace();
  for (OptionId id : {OptionId::kAddress, OptionId::kChannel, OptionId::kSub, OptionId::kRange, OptionId::kAveraging})
    AddSharedOption(*read, id, options);
  CLI::Option* count = AddSharedOption(*read, OptionId::kCount, options);
  count->excludes(AddSharedOption(*read, OptionId::kDuration, options));
  read->add_option("--interval", options.intervalMs,
                   "milliseconds from one reading's start to the next (default 0: back to back)")
      ->type_name("MS")
      ->check(WholeNumber(0, UINT32_MAX, "milliseconds"));
  AddSharedFormat(*read, options, kReadFormats);
  AddSharedOption(*read, OptionId::kUnits, options);
  for (OptionId id : {OptionId::kOutput, OptionId::kForce, OptionId::kQuiet}) AddSharedOption(*read, id, options);
  read->footer(
      std::string(
          "Without --count or --duration it reads until Ctrl+C, or until the reader of its "
          "output goes away.\nDefaults come from 786ewin.cfg, which is never written.\n\n") +
      kReadExitHelp);
  return read;
}

int RunRead(const ReadOptions& options) {
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  ApplyRunOptions(options.run, cfg);
  const ReadFormat& format = EntryFor(kReadFormats, options.format);

  StreamOutput output;
  if (const int status = OpenRunOutput(kCommand, options, output); status != kExitDone) return status;
  if (output.standardOutput && !CheckStandardOutput(kCommand)) return kExitError;
  const int status = ReadInto(options, format, cfg, output);
  // A file this run made and never began is taken away; one it wrote is
  // closed, and a close that reports a lost write is a failed run.
  const bool begun = output.begun;
  if (!CloseStreamOutput(output) && begun && status != kExitError) {
    const int error = errno;
    ReportError(kCommand, "cannot write to %s (%s); %s", output.name.c_str(), std::strerror(error),
                WriteFailureAdvice(error, output.name).c_str());
    return kExitError;
  }
  return status;
}
