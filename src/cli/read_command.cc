// The readings are taken as the polled mode's are (measure/reading.h), on
// the channel byte after the settling wait, in millivolts. Each line is flushed as it is printed, so
// that a plotter at the other end of a pipe sees it at once.
#include "board/stop_request.h"
#include "cli/commands.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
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
#include "cli/cli_report.h"
#include "cli/command_board.h"
#include "cli/read_output.h"
#include "cli/recording_statistics.h"
#include "cli/run_header.h"
#include "cli/run_output.h"
#include "cli/run_start.h"
#include "cli/shared_options.h"
#include "cli/stats_text.h"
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

// start + seconds, or the end of the time line for a run longer than it.
uint64_t MicrosAfter(uint64_t startMicros, double seconds) {
  const double micros = seconds * 1e6;
  if (micros >= static_cast<double>(UINT64_MAX - startMicros)) return UINT64_MAX;
  return startMicros + static_cast<uint64_t>(micros);
}

// True once standard output is a pipe, socket or terminal whose reader has
// gone (poll's POLLERR, POLLHUP): a write would fail, and the run ends now
// rather than at its next reading (| head -n 1 at one reading an hour).
bool ReaderGone() {
  pollfd watched{STDOUT_FILENO, 0, 0};
  return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLERR | POLLHUP)) != 0;
}

// Sleeps until the deadline or a stop request; false when the output's
// reader went away meanwhile.
bool SleepUntil(uint64_t deadlineMicros) {
  for (;;) {
    if (ReaderGone()) return false;
    const uint64_t now = TickMicros();
    if (now >= deadlineMicros || StopRequested()) return true;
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
  if (status == kExitConnectionLost) return "the connection to the board's server was lost";
  if (status == kExitStoppedByRequest && FirstStopSignal() != 0)
    return std::string("stopped by ") + StopSignalName(FirstStopSignal());
  return "complete";
}

}  // namespace

CLI::App* AddReadCommand(CLI::App& app, ReadOptions& options) {
  CLI::App* read =
      app.add_subcommand("read", "Polled readings of one input in millivolts, then their noise statistics.");
  options.run.input.emplace();
  AddSharedOption(*read, OptionId::kAddress, options);
  // --codes names the input as scan names its points: one code, the
  // channel and the sub-channel in one.
  CLI::Option* codes = AddSharedOption(*read, OptionId::kCodes, options);
  codes->excludes(AddSharedOption(*read, OptionId::kChannel, options));
  codes->excludes(AddSharedOption(*read, OptionId::kSub, options));
  for (OptionId id : {OptionId::kRange, OptionId::kAveraging}) AddSharedOption(*read, id, options);
  CLI::Option* count = AddSharedOption(*read, OptionId::kCount, options);
  count->excludes(AddSharedOption(*read, OptionId::kDuration, options));
  read->add_option("--interval", options.intervalMs,
                   "milliseconds from one reading's start to the next (default 0: back to back)")
      ->type_name("MS")
      ->check(WholeNumber(0, UINT32_MAX, "milliseconds"));
  AddSharedFormat(*read, options, kReadFormats);
  AddSharedOption(*read, OptionId::kUnits, options);
  for (OptionId id : {OptionId::kOutput, OptionId::kForce, OptionId::kQuiet}) AddSharedOption(*read, id, options);
  for (OptionId id : {OptionId::kAt, OptionId::kEvery, OptionId::kStartWhen, OptionId::kPre})
    AddSharedOption(*read, id, options);
  AddSharedOption(*read, OptionId::kRemote, options);
  read->footer(std::string("Without --count or --duration it reads until Ctrl+C, or until the reader of its "
                           "output goes away.\nDefaults come from 786ewin.cfg, which is never written.\n\n") +
               kReadExitHelp);
  return read;
}

// The run on the board, its lines to output and its statistics to
// standard error; an exit status.
static int ReadInto(const ReadOptions& options, const ReadFormat& format, Configuration& cfg,
                    StreamOutput& output, std::optional<WallClock::time_point> at) {
  const std::unique_ptr<CommandBoard> command = MakeCommandBoard(options.run.remote);
  if (!command->Start(kCommand)) return command->Lost().empty() ? kExitError : kExitConnectionLost;
  if (const int status = PrepareCommandBoard(*command, kCommand, cfg); status != kExitDone) return status;
  if (!options.quiet)
    ReportNote(kCommand, "%s",
               ReadDescription(cfg, options.intervalMs, options.length.scans, options.length.durationSeconds,
                               ClockClassInfoFor(cfg.calibrationTime).conversionSeconds)
                   .c_str());
  // A start that can never come is refused before the first reading.
  const double conversion = ClockClassInfoFor(cfg.calibrationTime).conversionSeconds;
  const double burstSeconds =
      options.length.durationSeconds ? *options.length.durationSeconds
      : options.length.scans
          ? static_cast<double>(*options.length.scans) *
                std::max(options.intervalMs / 1000.0, conversion * static_cast<double>(cfg.averaging))
          : 0;
  const std::string impossible =
      ImpossibleStart(options.start, {cfg.channelCode}, ReadingVolts(0, cfg.polarity) * 1000.0,
                      ReadingVolts(kHighestCode, cfg.polarity) * 1000.0, burstSeconds, "--count or --duration");
  if (!impossible.empty()) {
    ReportError(kCommand, "%s", impossible.c_str());
    return kExitError;
  }
  // PrepareBoard calibrated in cfg's range; the input settles before the
  // first reading, which a stop request may still forestall.
  ReadingBoard& board = command->Readings();
  ReadingState state{cfg.polarity, std::nullopt};
  BringToInput(board, cfg, state);
  if (StopRequested()) {
    ReportStopped(kCommand, "before the first reading");
    return kExitStoppedByRequest;
  }

  ReadOutput out(output);
  const ValueText values =
      ValueTextFor(options.units, cfg.polarity == kBipolarRange ? kBipolarRange : kUnipolarRange, cfg.averaging);
  // The statistics are those of the lines as written, read back by the
  // recording parser, as adc786 stats reads them from the file.
  RecordingParser parser;
  RecordingStatistics statistics;
  statistics.codes = {std::to_string(cfg.channelCode)};
  statistics.columns.assign(1, RunStatistics{});
  statistics.unit = values.unit;
  statistics.unipolar = values.unipolar;
  uint64_t readings = 0;
  int failedWrite = 0;
  int status = kExitDone;
  const StartCondition& when = options.start;
  if (at) {
    if (!WaitUntil(kCommand, *at, "--at " + *when.at, options.quiet)) {
      ReportStopped(kCommand, "while waiting to start at %s", when.at->c_str());
      return kExitStoppedByRequest;
    }
  }
  ReadHeader header{RunHeaderOf(kCommand, WallClock::now(), cfg), options.intervalMs, cfg.channelCode, values};
  header.run.started = StartedText(when, at, "readings");
  const std::string head = format.head(header);
  for (size_t from = 0; from < head.size();) {
    const size_t newline = head.find('\n', from);
    ParseRecordingLine(parser, std::string_view(head).substr(from, newline - from));
    from = newline + 1;
  }
  bool going = head.empty() || out.Emit(head, failedWrite);
  // Writes a reading's line; once written, it counts.
  auto put = [&](const std::string& line) {
    if (!out.Emit(line, failedWrite)) return false;
    ++readings;
    if (ParseRecordingLine(parser, std::string_view(line).substr(0, line.size() - 1)) == LineKind::kRow) {
      // read's text names no unit: its values are in the run's.
      if (parser.header.form == RecordingForm::kReadText) parser.header.unit = values.unit;
      AddRecordingRow(statistics, parser.values, parser.row.time);
    }
    return true;
  };
  // Readings from before a --start-when crossing wait in a ring made here,
  // before the first reading.
  std::vector<std::pair<uint64_t, double>> ring(when.when ? when.pre.value_or(0) : 0);
  size_t ringNext = 0;
  size_t ringHeld = 0;
  std::optional<CrossingWatch> watch;
  if (when.when) watch.emplace(*when.when);
  const WallClock::time_point firstBurst = WallClock::now();
  const uint64_t runStart = TickMicros();
  for (uint64_t burst = 0; going; ++burst) {
    if (when.everySeconds) {
      const WallClock::time_point due =
          firstBurst + std::chrono::duration_cast<WallClock::duration>(
                           std::chrono::duration<double>(*when.everySeconds * static_cast<double>(burst)));
      if (burst > 0 && !WaitUntil(kCommand, due, "burst " + std::to_string(burst + 1), options.quiet)) break;
      const std::string line = "# burst " + std::to_string(burst + 1) + ": " + Iso8601(WallClock::now()) + "\n";
      going = out.Emit(line, failedWrite);
      if (going) ParseRecordingLine(parser, std::string_view(line).substr(0, line.size() - 1));
      if (!going) break;
    }
    // Each burst's readings count from 1 and its times from its first
    // reading; a crossing's from the reading that crossed.
    uint64_t start = TickMicros();
    uint64_t end =
        options.length.durationSeconds ? MicrosAfter(start, *options.length.durationSeconds) : UINT64_MAX;
    uint64_t taken = 0;
    bool waiting = watch.has_value();
    while (going) {
      if (StopRequested()) break;
      if (!waiting && TickMicros() >= end) break;
      const Reading reading = TakeReading(board, cfg, state);
      // A remote board's lost connection: no reading, and no fault of the board's.
      if (std::isnan(reading.volts)) {
        status = kExitConnectionLost;
        break;
      }
      if (!reading.Taken()) {
        AddFailedReading(statistics, 0);
        status = kExitConverterStopped;
        break;
      }
      // The time a reading is taken at is when its last conversion was read.
      const uint64_t tick = TickMicros();
      const double millivolts = reading.volts * 1000.0;
      if (waiting) {
        if (!watch->Crossed(millivolts)) {
          if (!ring.empty()) {
            ring[ringNext] = {tick, millivolts};
            ringNext = (ringNext + 1) % ring.size();
            ringHeld = std::min(ringHeld + 1, ring.size());
          }
          if (options.intervalMs > 0 && !SleepUntil(tick + uint64_t{options.intervalMs} * 1000)) going = false;
          continue;
        }
        // The crossing: its reading is the run's first, those kept before it
        // come first, numbered up to 0.
        waiting = false;
        start = tick;
        end = options.length.durationSeconds ? MicrosAfter(start, *options.length.durationSeconds) : UINT64_MAX;
        for (size_t i = 0; i < ringHeld && going; ++i) {
          const auto& [kept, value] = ring[(ringNext + ring.size() - ringHeld + i) % ring.size()];
          const int64_t number = static_cast<int64_t>(i) - static_cast<int64_t>(ringHeld) + 1;
          going = put(format.line(number, -static_cast<double>(start - kept) / 1e6, value, values));
        }
        if (!going) break;
      }
      const double seconds = static_cast<double>(tick - start) / 1e6;
      // Only a reading that was written counts: one whose line a reader
      // that went away never took is no part of the statistics.
      going = put(format.line(static_cast<int64_t>(taken + 1), seconds, millivolts, values));
      if (!going) break;
      ++taken;
      if (options.length.scans && taken >= *options.length.scans) break;
      if (options.intervalMs > 0) {
        const uint64_t next = start + uint64_t{options.intervalMs} * 1000 * taken;
        if (!SleepUntil(std::min(next, end))) break;
      }
    }
    if (!when.everySeconds || StopRequested() || status != kExitDone) break;
  }
  const double runSeconds = static_cast<double>(TickMicros() - runStart) / 1e6;
  if (StopRequested()) status = kExitStoppedByRequest;
  const std::vector<StatsRow> rows = StatsRowsOf(statistics);
  // The end, unless the output could take nothing more.
  if (going) {
    const std::string tail = format.end(readings, HowItEnded(status), rows);
    if (!tail.empty()) out.Emit(tail, failedWrite);
  }
  if (!options.quiet) {
    ReportLine("%llu readings in %.3f s", static_cast<unsigned long long>(readings), runSeconds);
    std::fputs(StatsTable(rows).c_str(), stderr);
  }
  if (failedWrite != 0) {
    ReportError(kCommand, "cannot write the readings to %s (%s); %s", output.name.c_str(),
                std::strerror(failedWrite), WriteFailureAdvice(failedWrite, output.name).c_str());
    return kExitError;
  }
  if (status == kExitConnectionLost)
    ReportError(kCommand, "%s; the readings before it are written; check the server and the network",
                command->Lost().c_str());
  if (status == kExitConverterStopped)
    ReportError(kCommand,
                "the converter at address %u stopped answering; check the board and "
                "calibrate it again (adc786 probe)",
                cfg.adcAddress);
  return status;
}

int RunRead(const ReadOptions& given) {
  ReadOptions options = given;
  std::optional<WallClock::time_point> at;
  if (!ReadStartTime(kCommand, options.start, at)) return kExitError;
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  // A read's --codes is its input's code.
  RunOptions run = options.run;
  if (run.scan && run.scan->codes) {
    if (run.scan->codes->size() != 1) {
      ReportError(kCommand, "--codes: read takes one code, not %zu; scan reads several", run.scan->codes->size());
      return kExitError;
    }
    const uint32_t code = run.scan->codes->front();
    run.input->channel = (code & kChannelBit) >> 4;
    run.input->subChannel = code & kSubChannelBits;
  }
  run.scan.reset();
  ApplyRunOptions(run, cfg);
  // --start-when's level is in the run's units; the run compares millivolts.
  if (options.start.when)
    options.start.when->millivolts =
        ValueToMillivolts(options.start.when->millivolts, options.units, cfg.polarity == kUnipolarRange);
  const ReadFormat& format = EntryFor(kReadFormats, options.format);

  StreamOutput output;
  if (const int status = OpenRunOutput(kCommand, options, output); status != kExitDone) return status;
  if (output.standardOutput && !CheckStandardOutput(kCommand)) return kExitError;
  const int status = ReadInto(options, format, cfg, output, at);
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
