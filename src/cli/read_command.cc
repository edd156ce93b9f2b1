// The readings are polled mode's: ReadVolts on the channel byte after the
// settling wait, in millivolts. Each line is flushed as it is printed, so
// that a plotter at the other end of a pipe sees it at once.
#include "cli/read_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "board/clock_class.h"
#include "board/converter.h"
#include "board/model786.h"
#include "cli/board_session.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/command_board.h"
#include "cli/exit_status.h"
#include "cli/read_output.h"
#include "cli/run_description.h"
#include "cli/run_header.h"
#include "cli/standard_streams.h"
#include "cli/stop_signals.h"
#include "cli/value_checks.h"
#include "cli/write_failure.h"
#include "measure/noise_statistics.h"
#include "settings/configuration.h"

namespace {

constexpr const char* kCommand = "read";
constexpr double kTimedOutVolts = -10.0;  // ReadVolts: no result within 500 ms
// Sleeps between readings are cut into slices this long, so that a stop
// request is answered within one.
constexpr auto kSleepSlice = std::chrono::milliseconds(50);

using Steady = std::chrono::steady_clock;

double SecondsSince(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

Steady::time_point After(Steady::time_point start, double seconds) {
  return start + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
}

// Sleeps until the deadline or a stop request.
void SleepUntil(Steady::time_point deadline) {
  for (;;) {
    const auto now = Steady::now();
    if (now >= deadline || StopRequested()) return;
    std::this_thread::sleep_for(std::min<Steady::duration>(deadline - now, kSleepSlice));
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
  for (OptionId id : {OptionId::kAddress, OptionId::kChannel, OptionId::kSub, OptionId::kRange, OptionId::kAveraging})
    AddSharedOption(*read, id, options);
  CLI::Option* count = AddSharedOption(*read, OptionId::kCount, options);
  count->excludes(AddSharedOption(*read, OptionId::kDuration, options));
  read->add_option("--interval", options.intervalMs,
                   "milliseconds from one reading's start to the next (default 0: back to back)")
      ->type_name("MS")
      ->check(WholeNumber(0, UINT32_MAX, "milliseconds"));
  AddSharedFormat(*read, options, kReadFormats);
  AddSharedOption(*read, OptionId::kQuiet, options);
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
  ApplyRunOptions(options.run, cfg);
  const ReadFormat& format = EntryFor(kReadFormats, options.format);

  const std::unique_ptr<CommandBoard> board = MakeCommandBoard(options.run.remote);
  if (!board->Start(kCommand)) return board->Lost().empty() ? kExitError : kExitConnectionLost;
  if (const int status = PrepareCommandBoard(*board, kCommand, cfg); status != kExitDone) return status;
  if (!options.quiet)
    ReportNote(kCommand, "%s",
               ReadDescription(cfg, options.intervalMs, options.length.scans, options.length.durationSeconds,
                               ClockClassInfoFor(cfg.calibrationTime).conversionSeconds)
                   .c_str());
  board->Settle(cfg);
  if (StopRequested()) {
    ReportStopped(kCommand, "before the first reading");
    return kExitStoppedByRequest;
  }

  NoiseStatistics stats;
  RunningSpread spread;
  int failedWrite = 0;
  int status = kExitDone;
  const Steady::time_point start = Steady::now();
  // The run ends at its --seconds, also in the middle of an interval.
  const Steady::time_point end =
      options.length.durationSeconds ? After(start, *options.length.durationSeconds) : Steady::time_point::max();
  const ReadHeader header{RunHeaderOf(kCommand, std::chrono::system_clock::now(), cfg),
                          options.intervalMs, cfg.channelCode};
  const std::string head = format.head(header);
  bool going = head.empty() || Emit(head, failedWrite);
  while (going) {
    if (StopRequested()) break;
    if (Steady::now() >= end) break;
    const double volts = board->Read(cfg);
    if (std::isnan(volts)) {
      status = kExitConnectionLost;
      break;
    }
    if (volts == kTimedOutVolts) {
      status = kExitConverterStopped;
      break;
    }
    // The time a reading is taken at is when its last conversion was read.
    const double at = SecondsSince(start);
    const double millivolts = volts * 1000.0;
    // Only a reading that was written counts: one whose line a reader
    // that went away never took is no part of the statistics.
    going = Emit(format.line(spread.count + 1, at, millivolts), failedWrite);
    if (!going) break;
    TrackExtremes(stats, millivolts);
    AddToSpread(spread, millivolts);
    if (options.length.scans && spread.count >= *options.length.scans) break;
    if (options.intervalMs > 0) {
      const Steady::time_point next =
          start + std::chrono::milliseconds(static_cast<int64_t>(options.intervalMs) * spread.count);
      SleepUntil(std::min(next, end));
    }
  }
  if (StopRequested()) status = kExitStoppedByRequest;
  ReportStatistics(stats, spread, cfg.polarity, SecondsSince(start));
  if (failedWrite != 0) {
    ReportError(kCommand, "cannot write the readings to standard output (%s); %s", std::strerror(failedWrite),
                WriteFailureAdvice(failedWrite, "standard output").c_str());
    return kExitError;
  }
  if (status == kExitConnectionLost)
    ReportError(kCommand, "%s; the readings before it are written; check the server and the network",
                board->Lost().c_str());
  if (status == kExitConverterStopped)
    ReportError(kCommand,
                "the converter at address %u stopped answering; check the board and "
                "calibrate it again (adc786 probe)",
                cfg.adcAddress);
  return status;
}
