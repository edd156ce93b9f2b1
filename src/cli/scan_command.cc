// The run is the scanning mode's, in three steps. Prepare: the output opened
// (nothing in it touched yet), the board found and calibrated, the rate and
// the length settled, the first point's input selected and given its
// settling time. Acquire: the run on this thread into a queue, asleep in its
// long waits, while a writer thread takes each scan as it completes and
// writes it in the format the table gives, and the progress line's thread
// shows how far it got. End: the writer finishes what the queue holds and the
// line that says how the run ended.
#include "board/stop_request.h"
#include "cli/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board/clock_class.h"
#include "board/model786.h"
#include "cli/board_session.h"
#include "cli/cli_report.h"
#include "cli/command_board.h"
#include "cli/progress_line.h"
#include "cli/recording_statistics.h"
#include "cli/run_header.h"
#include "cli/run_output.h"
#include "cli/run_start.h"
#include "cli/scan_output.h"
#include "cli/shared_options.h"
#include "cli/stats_text.h"
#include "files/file_replace.h"
#include "measure/scan_limits.h"
#include "settings/configuration.h"
#include "stream/scan_queue.h"
#include "stream/scan_stream.h"
#include "stream/stream_writer.h"

namespace {

constexpr const char* kCommand = "scan";
// The queue holds this many seconds of scans: a reader that falls behind for
// less than that never costs a scan.
constexpr double kQueueSeconds = 10;
// A test seam, read by this command only: ADC786_QUEUE_SCANS=N makes the
// queue hold N scans or fewer (never more than it would), so that a test's
// reader that never reads fills it within a few scans.
constexpr const char* kQueueSeam = "ADC786_QUEUE_SCANS";
// A second stop signal gives up a write that has made no progress this long.
constexpr uint64_t kCutShortAfterMs = 2000;

// For a rate that the delay between the data points keeps out of reach,
// the other way to it: ", or --delay D or less", the longest delay that
// allows the rate. Empty when even no delay would not.
std::string ShorterDelayAdvice(const Configuration& cfg, double rate) {
  if (cfg.pointsPerScan < 2 || cfg.interChannelDelay == 0) return "";
  Configuration shorter = cfg;
  shorter.interChannelDelay = 0;
  if (MaxScanRate(shorter) < rate) return "";
  // MaxScanRate falls as the delay grows: the longest delay whose maximum
  // still reaches the rate, found by halving.
  uint32_t low = 0;
  uint32_t high = cfg.interChannelDelay;
  while (high - low > 1) {
    shorter.interChannelDelay = low + (high - low) / 2;
    (MaxScanRate(shorter) >= rate ? low : high) = shorter.interChannelDelay;
  }
  const bool unsettled = low < ClockClassInfoFor(cfg.calibrationTime).settlingMs;
  return ", or lower --delay to " + std::to_string(low) + " ms or less" +
         (unsettled ? " (below the settling time, so the points after the first will not have settled)" : "");
}

// The rate the run takes: --rate, "max", or the settings file's (or the
// default's, without a file); refused above the set-up's limit or below what
// the clock can time. 0 when refused.
double ChooseRate(const ScanOptions& options, const Configuration& cfg, double maxScanRate, bool fromFile) {
  if (options.rate && *options.rate == "max") return maxScanRate;
  const bool given = options.rate.has_value();
  const double rate = given ? std::strtod(options.rate->c_str(), nullptr) : cfg.scanRate;
  const char* source = given ? "" : fromFile ? " (from 786ewin.cfg)" : " (the default)";
  if (!RateFitsTheClock(rate)) {
    ReportError(kCommand,
                "a scan rate of %g Hz%s is below the lowest the clock can time, %g Hz (a scan every 31.7 "
                "years); give a higher --rate",
                rate, source, kLowestScanRate);
    return 0;
  }
  if (rate <= maxScanRate) return rate;
  ReportError(kCommand,
              "a scan rate of %g Hz%s is above the maximum of %s Hz for %u point(s), averaging %u "
              "and a delay of %u ms; give --rate max or a rate of at most %s%s",
              rate, source, RateAtMost(maxScanRate).c_str(), cfg.pointsPerScan, cfg.averaging,
              cfg.interChannelDelay, RateAtMost(maxScanRate).c_str(), ShorterDelayAdvice(cfg, rate).c_str());
  return 0;
}

// The scans the run takes (0: until stopped); false when a duration is
// shorter than one scan period.
bool ChooseLength(const RunLength& length, const Configuration& cfg, uint64_t& scans) {
  if (length.continuous) {
    scans = 0;
  } else if (length.scans) {
    scans = *length.scans;
  } else if (length.durationSeconds) {
    scans = ScansInDuration(*length.durationSeconds, cfg.scanRate);
    if (scans == 0) {
      ReportError(kCommand,
                  "a --duration of %g s is shorter than one scan period (%g s at %g Hz); give at least %g s, "
                  "or a higher --rate",
                  *length.durationSeconds, 1.0 / cfg.scanRate, cfg.scanRate, 1.0 / cfg.scanRate);
      return false;
    }
  } else {
    scans = cfg.scansPerRun;
  }
  return true;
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

bool SameTerminal(int a, int b) {
  struct stat first, second;
  return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

size_t QueueScans(double rate) {
  const size_t scans = QueueScansFor(rate, kQueueSeconds);
  const char* seam = std::getenv(kQueueSeam);
  const long asked = seam != nullptr ? std::atol(seam) : 0;
  return asked > 0 && static_cast<size_t>(asked) < scans ? static_cast<size_t>(asked) : scans;
}

// What the steps hand on to each other.
struct Run {
  double maxScanRate = 0;
  uint64_t scans = 0;  // 0: until stopped; for a --start-when run, from the crossing on
  ScanEnd end;
  RecordingStatistics statistics;  // each point's, filled on the writer's thread
  std::string started;             // how the run started, for the csv's header
  bool burstEnded = false;         // the last burst ended the run
};

// From the first scan's start to the last one's, and one period of the
// highest rate; 0 for a run until stopped.
double ExpectedSeconds(const Configuration& cfg, const Run& run) {
  if (run.scans == 0) return 0;
  return (static_cast<double>(run.scans) - 1.0) / cfg.scanRate + 1.0 / run.maxScanRate;
}

int Prepare(CommandBoard& board, const ScanOptions& options, Configuration& cfg, bool fromFile, Run& run) {
  if (!board.Start(kCommand)) return board.Lost().empty() ? kExitError : kExitConnectionLost;
  if (const int status = PrepareCommandBoard(board, kCommand, cfg); status != kExitDone) return status;
  run.maxScanRate = MaxScanRate(cfg);
  cfg.scanRate = ChooseRate(options, cfg, run.maxScanRate, fromFile);
  if (cfg.scanRate <= 0) return kExitError;
  if (!ChooseLength(options.length, cfg, run.scans)) return kExitError;
  // A start that can never come is refused before the run.
  const std::vector<uint32_t> codes(cfg.PointCodes().begin(), cfg.PointCodes().end());
  const std::string impossible = ImpossibleStart(options.start, codes, ScanMillivolts(0, cfg.polarity),
                                                 ScanMillivolts(kHighestCode, cfg.polarity),
                                                 ExpectedSeconds(cfg, run), "--scans or --duration");
  if (!impossible.empty()) {
    ReportError(kCommand, "%s", impossible.c_str());
    return kExitError;
  }
  if (!options.quiet)
    ReportNote(kCommand, "%s", ScanDescription(cfg, run.scans, ExpectedSeconds(cfg, run)).c_str());
  WarnIfUnsettled(cfg);
  board.SetWaits(StreamRunWaits{options.spin, options.strictTiming});
  if (const int status = board.StartRun(kCommand, cfg, run.scans); status != kExitStoppedByRequest) return status;
  ReportStopped(kCommand, "before the first scan");
  return kExitStoppedByRequest;
}

// A scan's points are whole codes (the acquisition's mean of averaged
// conversions is one), so their values resolve one step whatever the
// averaging.
ScanHeader HeaderOf(const ScanOptions& options, const Configuration& cfg, Run& run) {
  return {RunHeaderOf(kCommand, std::chrono::system_clock::now(), cfg),
          cfg.scanRate,
          cfg.interChannelDelay,
          std::vector<uint32_t>(cfg.PointCodes().begin(), cfg.PointCodes().end()),
          run.scans,
          cfg.polarity,
          ValueTextFor(options.units, cfg.polarity, 1),
          &run.statistics,
          {},
          nullptr};
}

// One burst of the run (the whole run, for one that starts at once or at
// --at): a queue and a writer of its own, on the one output.
void AcquireBurst(CommandBoard& board, Configuration& cfg, StreamFormat& inner, StreamOutput& output, Run& run,
                  const StartedScans& started, uint64_t before, bool last, bool bursts) {
  // A crossing run goes until it has its scans after the crossing.
  const uint64_t scans = started.when ? 0 : run.scans;
  ScanQueue queue(QueueScans(cfg.scanRate), cfg.pointsPerScan);
  StartedFormat format(inner, queue, started);
  WriterSettings settings;
  settings.stallLimitMs = kWriteStallLimitMs;
  settings.writeEmptyRun = output.standardOutput || before > 0;
  settings.cutShort = [](uint64_t stalledMs) { return StopSignals() >= 2 && stalledMs >= kCutShortAfterMs; };
  StreamWriter writer(queue, format, output, settings);
  {
    // Rows on the progress line's own terminal would be written after its
    // text: with both there, the rows are the progress.
    std::optional<ProgressLine> line;
    if (!(output.standardOutput && SameTerminal(STDOUT_FILENO, STDERR_FILENO)))
      line.emplace(STDERR_FILENO, queue.PublishedCounter(), scans, started.when ? 0 : ExpectedSeconds(cfg, run));
    run.end.run = board.Run(cfg, queue, scans);
  }
  run.end.lost = board.Lost();
  // The reader's stop of a crossing run that has its scans is its end.
  if (format.TookAll()) run.end.run.result = ScanResult::kComplete;
  // Bursts end only when stopped: a Ctrl+C that came while a short burst
  // ran is the run's stop even if that burst got all its scans.
  if (bursts && StopRequested() && run.end.run.result == ScanResult::kComplete)
    run.end.run.result = ScanResult::kStoppedByRequest;
  // Bursts go on until stopped: no number of scans is asked of them all.
  run.end.asked = bursts ? 0 : run.scans;
  run.end.stopSignal = FirstStopSignal();
  const bool ended = last || run.end.run.result != ScanResult::kComplete || StopRequested();
  run.burstEnded = ended;
  const uint64_t written = started.when ? format.Written() : run.end.run.completed;
  if (ended) format.SetLast(before + written);
  run.end.rateHz = cfg.scanRate;
  run.end.written =
      writer.Finish(run.end.run.completed, EndText(run.end), run.end.run.late, run.end.run.mostLateMicros);
  run.end.run.completed = before + written;
}

void Acquire(CommandBoard& board, const ScanOptions& options, Configuration& cfg, StreamOutput& output,
             Run& run) {
  const StartCondition& when = options.start;
  int64_t numberShift = 0;
  // One format for every burst: its statistics are the whole run's.
  ScanHeader header = HeaderOf(options, cfg, run);
  header.started = run.started;
  header.numberShift = &numberShift;
  const std::unique_ptr<StreamFormat> inner = EntryFor(kScanFormats, options.format).make(header);
  StartedScans started;
  if (when.when) {
    started.when = when.when;
    for (uint32_t p = 0; p < cfg.pointsPerScan; ++p)
      if (cfg.PointCodes()[p] == when.when->code) {
        started.point = p;
        break;
      }
    started.points = cfg.pointsPerScan;
    started.polarity = cfg.polarity;
    started.pre = when.pre.value_or(0);
    started.wanted = run.scans;
    started.numberShift = &numberShift;
  }
  if (!when.everySeconds) {
    AcquireBurst(board, cfg, *inner, output, run, started, 0, true, false);
    return;
  }
  // A burst every period, on the wall clock from the first one's start;
  // each has its own comment line, and the run's end line comes once.
  const WallClock::time_point first = WallClock::now();
  uint64_t before = 0;
  for (uint64_t burst = 0;; ++burst) {
    const WallClock::time_point due = first + std::chrono::duration_cast<WallClock::duration>(
                                                  std::chrono::duration<double>(*when.everySeconds * burst));
    if (burst > 0) {
      // The first input settles at the start of the gap, not of the burst.
      board.Resettle(cfg);
      if (!WaitUntil(kCommand, due, "burst " + std::to_string(burst + 1), options.quiet)) {
        // Stopped between bursts: the end line after the last one.
        run.end.run = ScanRunEnd{ScanResult::kStoppedByRequest, before};
        run.end.stopSignal = FirstStopSignal();
        std::string end;
        inner->End(before, EndText(run.end), end);
        size_t written = 0;
        if (!end.empty() && !WriteStreamOutput(output, end.data(), end.size(), {}, written)) {
          run.end.written.failed = true;
          run.end.written.error = errno;
        }
        return;
      }
    }
    started.writeBegin = burst == 0;
    started.burstLine = "# burst " + std::to_string(burst + 1) + ": " + Iso8601(WallClock::now()) + "\n";
    AcquireBurst(board, cfg, *inner, output, run, started, before, false, true);
    before = run.end.run.completed;
    if (run.burstEnded) return;
  }
}

}  // namespace

CLI::App* AddScanCommand(CLI::App& app, ScanOptions& options) {
  CLI::App* scan =
      app.add_subcommand("scan", "One timed sampling run of control codes, written as text or csv as it goes.");
  ScanSetUp& setUp = options.run.scan.emplace();
  AddSharedOption(*scan, OptionId::kAddress, options);
  CLI::Option* codes = AddSharedOption(*scan, OptionId::kCodes, options);
  CLI::Option* points =
      scan->add_option("--points", setUp.points,
                       "take the first N codes of 786ewin.cfg's table, 1.." + std::to_string(kMaxPointsPerScan))
          ->type_name("N")
          ->check(Quiet(CLI::Range(1, static_cast<int>(kMaxPointsPerScan))));
  codes->excludes(points);
  scan->add_option("--rate", options.rate, "scans per second, or max for the set-up's highest")
      ->check(Checked([](const std::string& text, std::string& error) {
        if (text == "max") return true;
        char* end = nullptr;
        const double rate = std::strtod(text.c_str(), &end);
        error = "a rate in Hz of at least 1e-09 (a scan every 31.7 years), or max";
        return end != text.c_str() && *end == '\0' && RateFitsTheClock(rate);
      }))
      ->type_name("HZ|max");
  RunLength& length = options.length;
  CLI::Option* scans = AddSharedOption(*scan, OptionId::kScans, options);
  CLI::Option* duration = AddSharedOption(*scan, OptionId::kDuration, options);
  CLI::Option* continuous =
      scan->add_flag("--continuous", length.continuous, "run until stopped (Ctrl+C, SIGTERM, the digital input)");
  scans->excludes(duration)->excludes(continuous);
  duration->excludes(continuous);
  scan->add_option_function<std::string>(
          "--delay",
          [&setUp](const std::string& text) {
            std::string error;
            ParseDelay(text, setUp.delayMs.emplace(), error);
          },
          "milliseconds between the data points of a scan")
      ->check(Checked([](const std::string& text, std::string& error) {
        uint32_t ms = 0;
        return ParseDelay(text, ms, error);
      }))
      ->type_name("MS");
  for (OptionId id : {OptionId::kAveraging, OptionId::kRange, OptionId::kOutput})
    AddSharedOption(*scan, id, options);
  AddSharedFormat(*scan, options, kScanFormats);
  AddSharedOption(*scan, OptionId::kUnits, options);
  AddSharedOption(*scan, OptionId::kForce, options);
  AddSharedOption(*scan, OptionId::kQuiet, options);
  for (OptionId id : {OptionId::kAt, OptionId::kEvery, OptionId::kStartWhen, OptionId::kPre})
    AddSharedOption(*scan, id, options);
  scan->add_flag("--strict-timing", options.strictTiming,
                 "end the run at the first late scan (one that starts more than a tenth of the period, at "
                 "least 10 ms, after its time on the rate's grid), with exit status 5");
  scan->add_flag("--spin", options.spin,
                 "spin in every wait instead of sleeping: the least start lag, for a whole core of the "
                 "processor");
  AddSharedOption(*scan, OptionId::kRemote, options);
  scan->footer(
      std::string("Options not given take their value from 786ewin.cfg, which is never written.\n"
                  "Each scan is written as it completes. On a terminal, standard error shows the progress.\n"
                  "Ctrl+C, SIGTERM or SIGHUP ends the run; the scans completed are all written.\n\n") +
      kScanExitHelp);
  return scan;
}

int RunScan(const ScanOptions& given) {
  Configuration cfg;
  const bool fromFile = ReadCommandSettings(kCommand, cfg);
  ApplyRunOptions(given.run, cfg);
  // --start-when's level is in the run's units; the run compares millivolts.
  ScanOptions options = given;
  if (options.start.when)
    options.start.when->millivolts =
        ValueToMillivolts(options.start.when->millivolts, options.units, cfg.polarity == kUnipolarRange);
  std::optional<WallClock::time_point> at;
  if (!ReadStartTime(kCommand, options.start, at)) return kExitError;

  StreamOutput output;
  if (const int status = OpenRunOutput(kCommand, options, output); status != kExitDone) return status;
  // Also --output - and names that lead to standard output.
  if (output.standardOutput && !CheckStandardOutput(kCommand)) return kExitError;
  Run run;
  const std::unique_ptr<CommandBoard> board = MakeCommandBoard(options.run.remote);
  int status = Prepare(*board, options, cfg, fromFile, run);
  if (status == kExitDone && at) {
    if (!WaitUntil(kCommand, *at, "--at " + *options.start.at, options.quiet)) {
      ReportStopped(kCommand, "while waiting to start at %s", options.start.at->c_str());
      status = kExitStoppedByRequest;
    } else {
      // The first input settles again after the wait, right before the run.
      board->Resettle(cfg);
    }
  }
  run.started = StartedText(options.start, at, "scans");
  if (status == kExitDone) {
    Acquire(*board, options, cfg, output, run);
    status = ReportScanEnd(run.end, output);
    if (!options.quiet) std::fputs(StatsTable(StatsRowsOf(run.statistics)).c_str(), stderr);
  }
  // A file this run made and never began is taken away; one it wrote is
  // closed, and a close that reports a lost write is a failed run.
  const bool begun = output.begun;
  if (!CloseStreamOutput(output) && begun && status != kExitError) {
    const int error = errno;
    ReportError(kCommand, "cannot write to %s (%s); %s", options.output->c_str(), std::strerror(error),
                WriteFailureAdvice(error, *options.output).c_str());
    status = kExitError;
  }
  return status;
}
