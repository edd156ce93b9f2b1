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

#include "board/converter.h"
#include "cli/board_session.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/exit_status.h"
#include "cli/run_header.h"
#include "cli/stop_signals.h"
#include "polled/noise_statistics.h"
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

// Sleeps until the deadline or a stop request.
void SleepUntil(Steady::time_point deadline) {
  for (;;) {
    const auto now = Steady::now();
    if (now >= deadline || StopRequested()) return;
    std::this_thread::sleep_for(std::min<Steady::duration>(deadline - now, kSleepSlice));
  }
}

std::string Header(const Configuration& cfg, const ReadOptions& options,
                   std::chrono::system_clock::time_point start) {
  HeaderLines lines = CommonHeader(kCommand, start, cfg);
  lines.push_back({"interval", std::to_string(options.intervalMs) + " ms"});
  lines.push_back({"code", std::to_string(cfg.channelCode) + " (channel " +
                               std::to_string(cfg.channelCode >> 4 & 1) + ", sub-channel " +
                               std::to_string(cfg.channelCode & kSubChannelBits) + ")"});
  return CommentLines(lines) + "reading,time_s,code_" + std::to_string(cfg.channelCode) + "_mV\n";
}

std::string ReadingLine(OutputFormat format, uint64_t number, double seconds, double millivolts) {
  char text[96];
  if (format == OutputFormat::kText) {
    std::snprintf(text, sizeof text, "%10.6f %10.3f\n", seconds, millivolts);
    return text;
  }
  std::snprintf(text, sizeof text, "%llu,%.6f,", static_cast<unsigned long long>(number), seconds);
  std::string line = text;
  AppendMillivolts(line, millivolts);
  return line + "\n";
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

// False when the output cannot take more; reason is then set, or left
// empty when the reader at the other end of a pipe went away or a stop
// request cut a write short.
bool Emit(const std::string& text, std::string& reason) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return true;
  if (errno != EPIPE && !StopRequested()) reason = std::strerror(errno);
  return false;
}

}  // namespace

CLI::App* AddReadCommand(CLI::App& app, ReadOptions& options) {
  CLI::App* read = app.add_subcommand(
      "read", "Polled readings of one input in millivolts, then their noise statistics.");
  options.channelOption =
      read->add_option("--channel", options.channel, "A/D input channel, 0 or 1")
          ->type_name("0|1")
          ->check(Quiet(CLI::Range(0, 1)));
  options.subOption = read->add_option("--sub", options.sub, "external sub-channel, 0..15")
                          ->type_name("0..15")
                          ->check(Quiet(CLI::Range(0, 15)));
  options.rangeOption = AddRangeOption(*read, options.range);
  options.averagingOption = read->add_option("--averaging", options.averaging,
                                             "conversions averaged into one reading, 1..256")
                                ->type_name("1..256")
                                ->check(Quiet(CLI::Range(1, 256)));
  options.countOption = read->add_option("--count", options.count, "stop after N readings")
                            ->type_name("N")
                            ->check(Quiet(CLI::PositiveNumber));
  options.secondsOption = read->add_option("--seconds", options.seconds, "stop after S seconds")
                              ->type_name("S")
                              ->check(Quiet(CLI::PositiveNumber));
  options.countOption->excludes(options.secondsOption);
  read->add_option("--interval", options.intervalMs,
                   "milliseconds from one reading's start to the next (default 0: back to back)")
      ->type_name("MS");
  AddFormatOption(*read, options.format,
                  "text: time in seconds and millivolts a line; csv: '#' comment lines, a header "
                  "row, then reading,time_s,mV rows");
  read->footer(
      std::string(
          "Without --count or --seconds it reads until Ctrl+C, or until the reader of its "
          "output goes away.\nDefaults come from 786ewin.cfg, which is never written.\n\n") +
      kExitStatusHelp);
  return read;
}

int RunRead(const ReadOptions& options) {
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  if (options.channelOption->count() > 0)
    cfg.channelCode = static_cast<uint8_t>((cfg.channelCode & kSubChannelBits) | (options.channel << 4));
  if (options.subOption->count() > 0)
    cfg.channelCode = static_cast<uint8_t>((cfg.channelCode & kChannelBit) | options.sub);
  // Bits 7..5 of the channel byte would reach the range and calibration bits.
  cfg.channelCode &= kInputBits;
  if (options.rangeOption->count() > 0) cfg.polarity = PolarityOf(options.range);
  if (options.averagingOption->count() > 0) cfg.averaging = options.averaging;
  const OutputFormat format = FormatOf(options.format);

  if (!StartBoardDriver(kCommand)) return kExitError;
  if (const int status = PrepareBoard(kCommand, cfg); status != kExitDone) return status;
  WaitSettling(cfg);
  if (StopRequested()) return kExitStoppedByRequest;

  NoiseStatistics extremes;
  RunningSpread spread;
  std::string reason;
  int status = kExitDone;
  const Steady::time_point start = Steady::now();
  bool going = format != OutputFormat::kCsv ||
               Emit(Header(cfg, options, std::chrono::system_clock::now()), reason);
  while (going) {
    if (StopRequested()) break;
    if (options.secondsOption->count() > 0 && SecondsSince(start) >= options.seconds) break;
    const double volts = ReadVolts(cfg);
    if (volts == kTimedOutVolts) {
      status = kExitConverterStopped;
      break;
    }
    // The time a reading is taken at is when its last conversion was read.
    const double at = SecondsSince(start);
    const double millivolts = volts * 1000.0;
    TrackExtremes(extremes, millivolts);
    AddToSpread(spread, millivolts);
    going = Emit(ReadingLine(format, spread.count, at, millivolts), reason);
    if (options.countOption->count() > 0 && spread.count >= options.count) break;
    if (options.intervalMs > 0)
      SleepUntil(start + std::chrono::milliseconds(static_cast<int64_t>(options.intervalMs) *
                                                   spread.count));
  }
  if (StopRequested()) status = kExitStoppedByRequest;
  ReportStatistics(extremes, spread, cfg.polarity, SecondsSince(start));
  if (!reason.empty()) {
    ReportError(kCommand, "cannot write the readings: %s", reason.c_str());
    return kExitError;
  }
  if (status == kExitConverterStopped)
    ReportError(kCommand,
                "the converter at address %u stopped answering; check the board and "
                "calibrate it again (adc786 probe)",
                cfg.adcAddress);
  return status;
}
