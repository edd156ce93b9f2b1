// The run is the scanning mode's, in three steps. Prepare: the board found
// and calibrated, the rate and the block settled, the first point's input
// selected and given its settling time. Acquire: AcquireScans on this
// thread with its busy waits; only the progress line runs beside it, on a
// thread of its own. Write: the output, complete or not at all, holding the
// completed scans however the run ended, in the format the table gives.
#include "cli/scan_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/clock_class.h"
#include "board/model786.h"
#include "board/sampling_run.h"
#include "board/scan_acquisition.h"
#include "cli/board_session.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/exit_status.h"
#include "cli/progress_line.h"
#include "cli/run_description.h"
#include "cli/scan_output.h"
#include "cli/standard_streams.h"
#include "cli/stop_signals.h"
#include "cli/value_checks.h"
#include "files/file_replace.h"
#include "scan/scan_buffer.h"
#include "scan/scan_limits.h"
#include "settings/configuration.h"

namespace {

constexpr const char* kCommand = "scan";

// A rate "at most" the limit with four significant digits, so that the
// number the message shows is itself accepted.
std::string RateAtMost(double rate) {
  const int exponent = static_cast<int>(std::floor(std::log10(rate)));
  const int decimals = exponent >= 3 ? 0 : 3 - exponent;
  const double scale = std::pow(10.0, decimals);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::floor(rate * scale) / scale);
  return text;
}

// Where the scans go: a file replaced whole at the end, or standard output.
struct Output {
  bool toFile = false;
  FileSave file;
  std::string name;
};

int OpenOutput(const ScanOptions& options, Output& output) {
  if (!options.output) return kExitDone;
  output.toFile = true;
  output.name = *options.output;
  struct stat existing;
  if (!options.force && ::stat(output.name.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ReportError(kCommand, "%s already exists; give --force to replace it, or another --output",
                output.name.c_str());
    return kExitError;
  }
  if (BeginFileSave(output.name.c_str(), output.file) != SaveStatus::kSaved) {
    const int error = errno;
    ReportError(kCommand, "cannot write %s (%s); choose a file in a folder you may write to",
                output.name.c_str(), std::strerror(error));
    return kExitError;
  }
  return kExitDone;
}

// The rate the run takes: --rate, "max", or the settings file's; refused
// above the set-up's limit. 0 when refused.
double ChooseRate(const ScanOptions& options, const Configuration& cfg, double maxScanRate) {
  if (options.rate && *options.rate == "max") return maxScanRate;
  const bool given = options.rate.has_value();
  const double rate = given ? std::strtod(options.rate->c_str(), nullptr) : cfg.scanRate;
  if (rate <= maxScanRate) return rate;
  ReportError(kCommand,
              "a scan rate of %g Hz%s is above the maximum of %s Hz for %u point(s), averaging %u "
              "and a delay of %u ms; give --rate max or a rate of at most %s",
              rate, given ? "" : " (from 786ewin.cfg)", RateAtMost(maxScanRate).c_str(),
              cfg.pointsPerScan, cfg.averaging, cfg.interChannelDelay,
              RateAtMost(maxScanRate).c_str());
  return 0;
}

void WarnIfUnsettled(const Configuration& cfg) {
  if (cfg.pointsPerScan < 2) return;
  const ClockClassInfo& info = ClockClassInfoFor(cfg.calibrationTime);
  if (cfg.interChannelDelay >= info.settlingMs) return;
  ReportWarning(kCommand,
                "a delay of %u ms between data points is below the settling time of %u ms: the "
                "values of the points after the first will not have settled; --delay %u avoids it",
                cfg.interChannelDelay, info.settlingMs, info.settlingMs);
}

const char* EndText(uint16_t result) {
  switch (result) {
    case kScanStoppedByInput:
      return "stopped by the digital input";
    case kScanStoppedByRequest:
      return "stopped by Ctrl+C";
    case kScanTimedOut:
      return "the converter stopped answering";
    default:
      return "complete";
  }
}

int StatusOf(uint16_t result) {
  switch (result) {
    case kScanStoppedByInput:
      return kExitStoppedByInput;
    case kScanStoppedByRequest:
      return kExitStoppedByRequest;
    case kScanTimedOut:
      return kExitConverterStopped;
    default:
      return kExitDone;
  }
}

// What the three steps hand on to each other.
struct Run {
  ScanBuffer buffer;
  double maxScanRate = 0;
  std::chrono::system_clock::time_point start;
  uint16_t result = kScanTimedOut;
};

int Prepare(const ScanOptions& options, Configuration& cfg, Run& run) {
  if (!StartBoardDriver(kCommand)) return kExitError;
  if (const int status = PrepareBoard(kCommand, cfg); status != kExitDone) return status;
  run.maxScanRate = MaxScanRate(cfg);
  cfg.scanRate = ChooseRate(options, cfg, run.maxScanRate);
  if (cfg.scanRate <= 0) return kExitError;
  if (!options.quiet)
    ReportNote(kCommand, "%s", ScanDescription(cfg, RunDuration(cfg, run.maxScanRate)).c_str());
  WarnIfUnsettled(cfg);
  if (!run.buffer.Allocate(cfg.pointsPerScan, cfg.scansPerRun)) {
    ReportError(
        kCommand,
        "cannot hold %lu scans of %u points (%llu bytes) in memory; ask for fewer "
        "--scans",
        static_cast<unsigned long>(cfg.scansPerRun), cfg.pointsPerScan,
        static_cast<unsigned long long>(ScanBufferBytes(cfg.pointsPerScan, cfg.scansPerRun)));
    return kExitError;
  }
  PrepareSamplingRun(cfg);
  return StopRequested() ? kExitStoppedByRequest : kExitDone;
}

void Acquire(Configuration& cfg, Run& run) {
  std::atomic<uint32_t> progress{0};
  run.start = std::chrono::system_clock::now();
  ProgressLine line(STDERR_FILENO, progress, cfg.scansPerRun, RunDuration(cfg, run.maxScanRate));
  run.result = AcquireScans(cfg, run.buffer.Data(), &progress);
}

// The run as every format's writer takes it, built once.
ScanOutput OutputOf(const Configuration& cfg, const Run& run) {
  const uint32_t completed = cfg.controlCodes[kCompletedScansEntry];
  ScanHeader header{RunHeaderOf(kCommand, run.start, cfg),
                    cfg.scanRate,
                    cfg.interChannelDelay,
                    std::vector<uint32_t>(cfg.controlCodes.begin() + 1,
                                          cfg.controlCodes.begin() + 1 + cfg.pointsPerScan),
                    completed,
                    cfg.scansPerRun,
                    EndText(run.result)};
  return {std::move(header), ScanData{run.buffer.Data(), cfg.pointsPerScan, completed, cfg.polarity},
          (1.0 / cfg.scanRate) * 1000.0};
}

// Standard output waits for a slow reader (a pager); a file is saved whole.
int Write(const ScanOptions& options, const Configuration& cfg, const Run& run, Output& output) {
  const ScanOutput scans = OutputOf(cfg, run);
  const ScanFormat& format = EntryFor(kScanFormats, options.format);
  const bool written =
      output.toFile ? FinishFileSave(output.file, format.write(output.file.fd, scans, kWriteStallLimitMs)) ==
                          SaveStatus::kSaved
                    : format.write(STDOUT_FILENO, scans, -1);
  const std::string where = output.toFile ? output.name : "standard output";
  if (!written) {
    ReportError(kCommand, "cannot write the scans to %s (%s); check the free space and try again",
                where.c_str(), std::strerror(errno));
    return kExitError;
  }
  if (run.result != kScanComplete)
    ReportError(kCommand, "%s: %lu of %lu scans completed, written to %s", EndText(run.result),
                static_cast<unsigned long>(scans.header.completed),
                static_cast<unsigned long>(cfg.scansPerRun), where.c_str());
  return StatusOf(run.result);
}

}  // namespace

CLI::App* AddScanCommand(CLI::App& app, ScanOptions& options) {
  CLI::App* scan = app.add_subcommand(
      "scan", "One timed sampling run of control codes, written as text or csv.");
  ScanSetUp& setUp = options.run.scan.emplace();
  scan->add_option("--address", options.run.address,
                   "base port of the board (" + AdcAddressList() + "); default: the settings file's")
      ->type_name("N")
      ->check(BoardAddress());
  CLI::Option* codes =
      scan->add_option_function<std::string>(
              "--codes",
              [&setUp](const std::string& text) {
                std::vector<uint32_t> list;
                std::string error;
                ParseCodeList(text, list, error);
                setUp.codes = list;
              },
              "control codes of the data points, e.g. 0-3,8 (bit 4 the channel, bits 3..0 "
              "the sub-channel)")
          ->check(CLI::Validator(
              [](std::string& text) {
                std::vector<uint32_t> list;
                std::string error;
                return ParseCodeList(text, list, error) ? std::string() : error;
              },
              ""))
          ->type_name("LIST");
  CLI::Option* points =
      scan->add_option("--points", setUp.points,
                       "take the first N codes of 786ewin.cfg's table, 1.." +
                           std::to_string(kMaxPointsPerScan))
          ->type_name("N")
          ->check(Quiet(CLI::Range(1, static_cast<int>(kMaxPointsPerScan))));
  codes->excludes(points);
  scan->add_option("--rate", options.rate, "scans per second, or max for the set-up's highest")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            if (text == "max") return "";
            char* end = nullptr;
            const double rate = std::strtod(text.c_str(), &end);
            return end != text.c_str() && *end == '\0' && rate > 0 && std::isfinite(rate)
                       ? ""
                       : "a rate in Hz above 0, or max";
          },
          ""))
      ->type_name("HZ|max");
  scan->add_option("--scans", setUp.scans, "scans in the run, at least 1")
      ->type_name("N")
      ->check(Quiet(CLI::PositiveNumber));
  scan->add_option("--delay", setUp.delayMs, "milliseconds between the data points of a scan")
      ->type_name("MS");
  scan->add_option("--averaging", options.run.averaging, "conversions averaged into one data point, 1..256")
      ->type_name("N")
      ->check(Quiet(CLI::Range(1, 256)));
  AddRangeOption(*scan, options.run.polarity);
  scan->add_option("-o,--output", options.output, "file to write (default: standard output)")
      ->type_name("FILE");
  AddFormatOption(*scan, options.format, kScanFormats);
  scan->add_flag("--force", options.force, "replace an existing --output file");
  scan->add_flag("--quiet", options.quiet, "print no line on standard error before the run");
  scan->footer(
      std::string("Options not given take their value from 786ewin.cfg, which is never written.\n"
                  "On a terminal, standard error shows the progress. Ctrl+C ends the run and "
                  "writes the scans completed so far.\n\n") +
      kScanExitHelp);
  return scan;
}

int RunScan(const ScanOptions& options) {
  if (!options.output && !CheckStandardOutput(kCommand)) return kExitError;
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  ApplyRunOptions(options.run, cfg);

  Output output;
  if (const int status = OpenOutput(options, output); status != kExitDone) return status;
  Run run;
  int status = Prepare(options, cfg, run);
  if (status == kExitDone) {
    Acquire(cfg, run);
    status = Write(options, cfg, run, output);
  }
  // A file opened but never finished (an error or a stop before the run)
  // is given up, leaving an older file of that name as it was.
  if (output.toFile && output.file.fd >= 0) FinishFileSave(output.file, false);
  return status;
}
