// The readings are taken as the polled mode's are (measure/reading.h), on
// the channel byte after the settling wait, in millivolts. Each line is flushed as it is printed, so
// that a plotter at the other end of a pipe sees it at once.
#include "board/stop_request.h"
#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/clock.h"
#include "board/clock_class.h"
#include "board/converter.h"
#include "board/model786.h"
#include "cli/board_session.h"
#include "cli/shared_options.h"
#include "cli/cli_report.h"
#include "cli/command_board.h"
#include "cli/read_output.h"
#include "cli/run_header.h"
#include "cli/run_start.h"
#include "measure/noise_statistics.h"
#include "measure/reading.h"
#include "settings/configuration.h"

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

// Sleeps until the deadline or a stop request.
void SleepUntil(uint64_t deadlineMicros) {
  for (;;) {
    const uint64_t now = TickMicros();
    if (now >= deadlineMicros || StopRequested()) return;
    SleepUntilMicros(std::min(deadlineMicros, now + kSleepSliceMicros));
  }
}

// The summary's labels for the figures of the whole run.
struct SummaryLine {
  const char* format;
  double NoiseFigures::*figure;
};
constexpr SummaryLine kSummary[] = {
    {"Maximum             %10.3f mV", &NoiseFigures::maximum},
    {"Minimum             %10.3f mV", &NoiseFigures::minimum},
    {"Delta               %10.3f mV", &NoiseFigures::delta},
    {"Average             %10.3f mV", &NoiseFigures::average},
    {"Standard deviation  %10.3f mV", &NoiseFigures::standardDeviation},
    {"Effective resolution  %8.1f bits", &NoiseFigures::effectiveBits},
};

void ReportStatistics(NoiseStatistics& stats, const RunningSpread& spread, uint32_t polarity,
                      double seconds) {
  ReportLine("%llu readings in %.3f s", static_cast<unsigned long long>(spread.count), seconds);
  if (spread.count == 0) return;
  TakeRunAsWindow(stats, spread, polarity);
  const NoiseFigures figures = FiguresOf(stats);
  for (const SummaryLine& line : kSummary) ReportLine(line.format, figures.*line.figure);
}

// False when the output cannot take more; failedWrite is then the failed
// write's errno, or left 0 when the reader at the other end of a pipe went
// away or a stop request cut a write short.
bool Emit(const std::string& text, int& failedWrite) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return true;
  const int error = errno;
  if (error != EPIPE && !StopRequested()) failedWrite = error;
  return false;
}

}  // namespace

CLI::App* AddReadCommand(CLI::App& app, ReadOptions& options) {
  CLI::App* read = app.add_subcommand(
      "read", "Polled readings of one input in millivolts, then their noise statistics.");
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
  AddSharedOption(*read, OptionId::kQuiet, options);
  for (OptionId id : {OptionId::kAt, OptionId::kEvery, OptionId::kStartWhen, OptionId::kPre})
    AddSharedOption(*read, id, options);
  AddSharedOption(*read, OptionId::kRemote, options);
  read->footer(
      std::string(
          "Without --count or --duration it reads until Ctrl+C, or until the reader of its "
          "output goes away.\nDefaults come from 786ewin.cfg, which is never written.\n\n") +
      kReadExitHelp);
  return read;
}

int RunRead(const ReadOptions& options) {
  if (!CheckStandardOutput(kCommand)) return kExitError;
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
  const ReadFormat& format = EntryFor(kReadFormats, options.format);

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

  NoiseStatistics stats;
  RunningSpread spread;
  int failedWrite = 0;
  int status = kExitDone;
  const StartCondition& when = options.start;
  std::optional<WallClock::time_point> at;
  if (when.at) {
    std::string error;
    if (!ParseStartTime(*when.at, WallClock::now(), at.emplace(), error)) {
      ReportError(kCommand, "--at %s", error.c_str());
      return kExitError;
    }
    if (!WaitUntil(kCommand, *at, "--at " + *when.at, options.quiet)) {
      ReportStopped(kCommand, "while waiting to start at %s", when.at->c_str());
      return kExitStoppedByRequest;
    }
  }
  ReadHeader header{RunHeaderOf(kCommand, WallClock::now(), cfg), options.intervalMs, cfg.channelCode};
  header.run.started = StartedText(when, at, "readings");
  const std::string head = format.head(header);
  bool going = head.empty() || Emit(head, failedWrite);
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
      going = Emit("# burst " + std::to_string(burst + 1) + ": " + Iso8601(WallClock::now()) + "\n", failedWrite);
      if (!going) break;
    }
    // Each burst's readings count from 1 and its times from its first
    // reading; a crossing's from the reading that crossed.
    uint64_t start = TickMicros();
    uint64_t end = options.length.durationSeconds ? MicrosAfter(start, *options.length.durationSeconds) : UINT64_MAX;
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
          if (options.intervalMs > 0) SleepUntil(tick + uint64_t{options.intervalMs} * 1000);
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
          going = Emit(format.line(number, -static_cast<double>(start - kept) / 1e6, value), failedWrite);
          if (going) {
            TrackExtremes(stats, value);
            AddToSpread(spread, value);
          }
        }
        if (!going) break;
      }
      const double seconds = static_cast<double>(tick - start) / 1e6;
      // Only a reading that was written counts: one whose line a reader
      // that went away never took is no part of the statistics.
      going = Emit(format.line(static_cast<int64_t>(taken + 1), seconds, millivolts), failedWrite);
      if (!going) break;
      ++taken;
      TrackExtremes(stats, millivolts);
      AddToSpread(spread, millivolts);
      if (options.length.scans && taken >= *options.length.scans) break;
      if (options.intervalMs > 0) {
        const uint64_t next = start + uint64_t{options.intervalMs} * 1000 * taken;
        SleepUntil(std::min(next, end));
      }
    }
    if (!when.everySeconds || StopRequested() || status != kExitDone) break;
  }
  const double runSeconds = static_cast<double>(TickMicros() - runStart) / 1e6;
  if (StopRequested()) status = kExitStoppedByRequest;
  ReportStatistics(stats, spread, cfg.polarity, runSeconds);
  if (failedWrite != 0) {
    ReportError(kCommand, "cannot write the readings to standard output (%s); %s", std::strerror(failedWrite),
                WriteFailureAdvice(failedWrite, "standard output").c_str());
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
