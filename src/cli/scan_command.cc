// The run is the scanning mode's: the first point's input selected and
// settled, then AcquireScans on its thread with its busy waits; only the
// progress line runs beside it, on a thread of its own. The output is
// written after the run, complete or not at all, and holds the completed
// scans however the run ended.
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
#include "board/converter.h"
#include "board/model786.h"
#include "board/sampling_run.h"
#include "board/scan_acquisition.h"
#include "cli/board_session.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
#include "cli/exit_status.h"
#include "cli/progress_line.h"
#include "cli/run_header.h"
#include "cli/scan_csv.h"
#include "cli/stop_signals.h"
#include "scan/control_codes.h"
#include "scan/scan_buffer.h"
#include "scan/scan_file.h"
#include "scan/scan_limits.h"
#include "settings/configuration.h"
#include "files/file_replace.h"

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

// Blank-separated, so that every comment line is a single csv field.
std::string CodeList(const Configuration& cfg) {
  std::string list;
  for (uint32_t p = 1; p <= cfg.pointsPerScan; ++p) {
    if (p > 1) list += ' ';
    list += std::to_string(cfg.controlCodes[p]);
  }
  return list;
}

// Where the scans go: a file replaced whole at the end, or standard output.
struct Output {
  bool toFile = false;
  FileSave file;
  std::string name;
};

int OpenOutput(const ScanOptions& options, Output& output) {
  if (options.outputOption->count() == 0) return kExitDone;
  output.toFile = true;
  output.name = options.output;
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
  if (options.rateOption->count() > 0 && options.rate == "max") return maxScanRate;
  const bool given = options.rateOption->count() > 0;
  const double rate = given ? std::strtod(options.rate.c_str(), nullptr) : cfg.scanRate;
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

// Standard output waits for a slow reader (a pager); a file is saved whole.
bool Write(Output& output, const std::function<bool(int fd, int stallLimitMs)>& write) {
  if (!output.toFile) return write(STDOUT_FILENO, -1);
  return FinishFileSave(output.file, write(output.file.fd, kWriteStallLimitMs)) ==
         SaveStatus::kSaved;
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

int Run(const ScanOptions& options, Configuration& cfg, Output& output) {
  if (!StartBoardDriver(kCommand)) return kExitError;
  if (const int status = PrepareBoard(kCommand, cfg); status != kExitDone) return status;
  const double maxScanRate = MaxScanRate(cfg);
  cfg.scanRate = ChooseRate(options, cfg, maxScanRate);
  if (cfg.scanRate <= 0) return kExitError;
  WarnIfUnsettled(cfg);

  ScanBuffer buffer;
  if (!buffer.Allocate(cfg.pointsPerScan, cfg.scansPerRun)) {
    ReportError(
        kCommand,
        "cannot hold %lu scans of %u points (%llu bytes) in memory; ask for fewer "
        "--scans",
        static_cast<unsigned long>(cfg.scansPerRun), cfg.pointsPerScan,
        static_cast<unsigned long long>(ScanBufferBytes(cfg.pointsPerScan, cfg.scansPerRun)));
    return kExitError;
  }
  PrepareSamplingRun(cfg);
  if (StopRequested()) return kExitStoppedByRequest;

  std::atomic<uint32_t> progress{0};
  const auto start = std::chrono::system_clock::now();
  uint16_t result;
  {
    ProgressLine line(STDERR_FILENO, progress, cfg.scansPerRun, RunDuration(cfg, maxScanRate));
    result = AcquireScans(cfg, buffer.Data(), &progress);
  }
  const uint32_t completed = cfg.controlCodes[kCompletedScansEntry];
  const ScanData data{buffer.Data(), cfg.pointsPerScan, completed, cfg.polarity};
  const double scanPeriodMs = (1.0 / cfg.scanRate) * 1000.0;
  bool written;
  if (FormatOf(options.format) == OutputFormat::kText) {
    written = Write(output, [&](int fd, int stall) { return WriteScanLines(fd, data, stall); });
  } else {
    HeaderLines lines = CommonHeader(kCommand, start, cfg);
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.6f Hz", cfg.scanRate);
    lines.push_back({"rate", rate});
    lines.push_back({"delay", std::to_string(cfg.interChannelDelay) + " ms"});
    lines.push_back({"codes", CodeList(cfg)});
    lines.push_back({"scans", std::to_string(completed) + " of " +
                                  std::to_string(cfg.scansPerRun) + " (" + EndText(result) + ")"});
    const std::string head =
        CommentLines(lines) + CsvHeaderRow(&cfg.controlCodes[1], cfg.pointsPerScan);
    written = Write(output, [&](int fd, int stall) {
      return WriteScanCsv(fd, head, data, scanPeriodMs, stall);
    });
  }
  const std::string where = output.toFile ? output.name : "standard output";
  if (!written) {
    ReportError(kCommand, "cannot write the scans to %s (%s); check the free space and try again",
                where.c_str(), std::strerror(errno));
    return kExitError;
  }
  if (result != kScanComplete)
    ReportError(kCommand, "%s: %lu of %lu scans completed, written to %s", EndText(result),
                static_cast<unsigned long>(completed),
                static_cast<unsigned long>(cfg.scansPerRun), where.c_str());
  return StatusOf(result);
}

}  // namespace

CLI::App* AddScanCommand(CLI::App& app, ScanOptions& options) {
  CLI::App* scan = app.add_subcommand(
      "scan", "One timed sampling run of control codes, written as text or csv.");
  options.codesOption =
      scan->add_option("--codes", options.codes,
                       "control codes of the data points, e.g. 0-3,8 (bit 4 the channel, bits 3..0 "
                       "the sub-channel)")
          ->check(CLI::Validator(
              [](std::string& text) {
                std::vector<uint32_t> codes;
                std::string error;
                return ParseCodeList(text, codes, error) ? std::string() : error;
              },
              ""))
          ->type_name("LIST");
  options.pointsOption =
      scan->add_option("--points", options.points,
                       "take the first N codes of 786ewin.cfg's table, 1.." +
                           std::to_string(kMaxPointsPerScan))
          ->type_name("N")
          ->check(Quiet(CLI::Range(1, static_cast<int>(kMaxPointsPerScan))));
  options.codesOption->excludes(options.pointsOption);
  options.rateOption =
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
  options.scansOption = scan->add_option("--scans", options.scans, "scans in the run, at least 1")
                            ->type_name("N")
                            ->check(Quiet(CLI::PositiveNumber));
  options.delayOption =
      scan->add_option("--delay", options.delayMs, "milliseconds between the data points of a scan")
          ->type_name("MS");
  options.averagingOption = scan->add_option("--averaging", options.averaging,
                                             "conversions averaged into one data point, 1..256")
                                ->type_name("N")
                                ->check(Quiet(CLI::Range(1, 256)));
  options.rangeOption = AddRangeOption(*scan, options.range);
  options.outputOption =
      scan->add_option("--output", options.output, "file to write (default: standard output)")
          ->type_name("FILE");
  AddFormatOption(*scan, options.format,
                  "text: the scanning mode's export format; csv: '#' comment lines, then "
                  "scan,time_s,code_<c>_mV,... rows");
  scan->add_flag("--force", options.force, "replace an existing --output file");
  scan->footer(
      std::string("Options not given take their value from 786ewin.cfg, which is never written.\n"
                  "On a terminal, standard error shows the progress. Ctrl+C ends the run and "
                  "writes the scans completed so far.\n\n") +
      kExitStatusHelp);
  return scan;
}

int RunScan(const ScanOptions& options) {
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  if (options.codesOption->count() > 0) {
    std::vector<uint32_t> codes;
    std::string error;
    ParseCodeList(options.codes, codes, error);
    cfg.pointsPerScan = static_cast<uint32_t>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) cfg.controlCodes[i + 1] = codes[i];
  } else if (options.pointsOption->count() > 0) {
    cfg.pointsPerScan = options.points;
  }
  if (options.averagingOption->count() > 0) cfg.averaging = options.averaging;
  if (options.rangeOption->count() > 0) cfg.polarity = PolarityOf(options.range);
  if (options.scansOption->count() > 0) cfg.scansPerRun = options.scans;
  if (options.delayOption->count() > 0) cfg.interChannelDelay = options.delayMs;
  // As the set-up dialog has it: one point per scan has no delay.
  if (cfg.pointsPerScan == 1) cfg.interChannelDelay = 0;

  Output output;
  if (const int status = OpenOutput(options, output); status != kExitDone) return status;
  const int status = Run(options, cfg, output);
  // A file opened but never finished (an error or a stop before the run)
  // is given up, leaving an older file of that name as it was.
  if (output.toFile && output.file.fd >= 0) FinishFileSave(output.file, false);
  return status;
}
