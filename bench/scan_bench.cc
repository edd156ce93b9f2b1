// The child takes the scanning mode's steps: PrepareSamplingRun (the first
// input selected, its settling wait with the message, which goes nowhere
// without a console), then AcquireScans, with the run watch in front of the
// driver and the clock.
#include "bench/scan_bench.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "bench/bench_child.h"
#include "bench/machine_bench.h"
#include "bench/scan_case_start.h"
#include "board/converter.h"
#include "board/sampling_run.h"
#include "board/scan_acquisition.h"
#include "measure/scan_limits.h"
#include "screens/settling_notice.h"

namespace {

constexpr double kLateUs = 50;

// Values minus a set length, for the figures "delay - set".
std::vector<double> Minus(std::vector<double> values, double set) {
  for (double& v : values) v -= set;
  return values;
}

bool RunScan(const ScanCase& c, ChildReport& report) {
  Configuration cfg;
  if (!StartScanCase(c, cfg, report)) return false;
  std::vector<uint32_t> buffer(static_cast<size_t>(c.points) * c.scans, 0);

  // As every sampling run does: the first point's input and its settling
  // time, then the run.
  StartRunWatch();
  const uint64_t settlingStart = MonotonicMicros();
  PrepareSamplingRun(cfg, WaitSettlingTime);
  report.settlingCallUs = static_cast<double>(MonotonicMicros() - settlingStart);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  report.result = AcquireScans(cfg, buffer.data());
  getrusage(RUSAGE_SELF, &after);
  report.forcedSwitches = after.ru_nivcsw - before.ru_nivcsw;
  report.completed = cfg.CompletedScans();
  // Readings that wait for results to complete, so that the trace shows
  // the converter's phase even when every wait of the run found a result.
  cfg.averaging = 4;
  for (int i = 0; i < 3; ++i) ReadVolts(cfg);
  StopRunWatch();
  report.watchSaved = SaveRunWatch(kWatchTrace, kWatchPauses);
  return true;
}

// One line of what the run's thread saw, and up to four of its late scans.
void PrintFindings(const char* label, const RunFindings& f, size_t scans) {
  if (!f.watched) {
    printf("  %s: no record of the run's pauses\n", label);
    return;
  }
  size_t over50 = 0, inCalls = 0;
  uint64_t longest = 0, longestInCall = 0;
  for (const WatchedPause& p : f.pauses) {
    if (p.lengthUs >= 50) ++over50;
    longest = std::max(longest, p.lengthUs);
    if (p.inPortCall) {
      ++inCalls;
      longestInCall = std::max(longestInCall, p.lengthUs);
    }
  }
  printf(
      "  %s: the run's thread stopped %zu times for %llu us or more (%zu for 50 us or more, longest %llu us; "
      "inside a port access %zu, longest %llu us); forced context switches %ld\n",
      label, f.pauses.size(), static_cast<unsigned long long>(kWatchedPauseUs), over50,
      static_cast<unsigned long long>(longest), inCalls, static_cast<unsigned long long>(longestInCall),
      f.forcedSwitches);
  printf(
      "  %s: %zu of %zu scans started %.0f us or more late, %zu of them within such a stop at least as long as "
      "their lag less %.0f us\n",
      label, f.late.scans.size(), scans, kLateUs, f.late.explained, kExplainSlackUs);
  for (size_t i = 0; i < f.late.scans.size() && i < 4; ++i) {
    const LateScan& l = f.late.scans[i];
    if (l.longest.lengthUs == 0)
      printf("    scan %zu: lag %.1f us, no stop of the thread before it\n", l.scan, l.lagUs);
    else
      printf("    scan %zu: lag %.1f us, the thread stopped %llu us %s\n", l.scan, l.lagUs,
             static_cast<unsigned long long>(l.longest.lengthUs),
             l.longest.inPortCall ? "inside a port access" : "between two of its steps");
  }
}

}  // namespace

// The run after the settling wait in a trace: its scans against their grid,
// its delays and its sampling instants. layout and pauseUs say what was
// assumed and found.
ScanTiming AnalyseRun(const std::vector<TraceAccess>& accesses, const ScanCase& c, double rate,
                      uint32_t completed, const ClockClassInfo& info, int64_t traceToClockUs, ScanLayout& layout,
                      uint64_t& pauseUs, bool microsecondClock) {
  // The settling wait is the first pause of (nearly) its length.
  const std::vector<TraceAccess> run = RunAfterPause(accesses, kBase, uint64_t{info.settlingMs} * 900, pauseUs);
  const std::vector<TraceConversion> conversions = FindConversions(run, kBase);
  layout.points = c.points;
  layout.averaging = c.averaging;
  layout.periodUs = (1.0 / rate) * 1e6;
  layout.converterPeriodUs = info.conversionSeconds * 1e6;
  layout.traceToClockUs = traceToClockUs;
  layout.originAtEarliest = microsecondClock;
  layout.converterPhaseKnown = ConverterPhase(conversions, layout.converterPeriodUs, layout.converterPhaseUs);
  // The run's own conversions: the dropped one and those of its scans.
  const size_t inRun = std::min(conversions.size(), 1 + static_cast<size_t>(completed) * c.points * c.averaging);
  const std::vector<TraceConversion> runConversions(conversions.begin(), conversions.begin() + inRun);
  ScanTiming timing = AnalyseScanRun(runConversions, layout);
  if (!microsecondClock && Summarise(timing.startLagUs).min < -2.0) {
    layout.gridUnitUs = 1000;
    timing = AnalyseScanRun(runConversions, layout);
  }
  return timing;
}

bool MeasureScan(const ScanCase& c, TraceSource source, std::vector<Figure>& figures, SetupNote& note,
                 RunFindings& findings) {
  note.setup = c.name;
  const bool boardTrace = source == TraceSource::kBoard;
  const std::string dir = MakeWorkDir(std::string(c.simConfig) + (boardTrace ? "trace = 2\n" : "trace = 0\n"));
  ChildReport r;
  if (dir.empty() ||
      !InChild(
          dir, [&](ChildReport& mine) { return RunScan(c, mine); }, r) ||
      !r.ok) {
    note.text = std::string("failed: ") + r.error;
    if (!dir.empty()) RemoveWorkDir(dir);
    return false;
  }
  std::vector<TraceAccess> accesses, board;
  std::string summary;
  ReadTrace(dir + "/nt786lib.log", board, &summary);
  findings.watched = r.watchSaved && ReadPauses(dir + "/" + kWatchPauses, findings.pauses);
  if (!boardTrace && (!r.watchSaved || !ReadTrace(dir + "/" + kWatchTrace, accesses))) {
    note.text = "failed: the run watch kept no record";
    RemoveWorkDir(dir);
    return false;
  }
  RemoveWorkDir(dir);
  if (boardTrace) accesses.swap(board);

  const ClockClassInfo& info = ClockClassInfoFor(r.calibrationTime);
  // The run watch's record is on the monotonic clock already; the board's
  // trace is tied to it by the first marker read.
  int64_t traceToClockUs = 0;
  if (boardTrace)
    for (const TraceAccess& a : accesses)
      if (a.kind == 'R' && a.port == kMarkerPort) {
        traceToClockUs = r.logToMonotonicUs - static_cast<int64_t>(a.us);
        break;
      }
  uint64_t pauseUs = 0;
  ScanLayout layout;
  const ScanTiming timing = AnalyseRun(accesses, c, r.rate, r.completed, info, traceToClockUs, layout, pauseUs);

  char text[400];
  snprintf(
      text, sizeof text,
      "period %.4f ms, %u of %u scans (result %u), %zu found; grid unit %s; PrepareSamplingRun call %+.0f us "
      "over its length; %s",
      layout.periodUs / 1000.0, r.completed, c.scans, static_cast<unsigned>(r.result), timing.startLagUs.size(),
      layout.gridUnitUs > 1 ? "1 ms" : "1 us", r.settlingCallUs - info.settlingMs * 1000.0,
      summary.empty() ? "no board summary" : summary.c_str());
  note.text = text;
  const std::string suffix = boardTrace ? "" : ", trace off";
  figures.push_back({c.name, "start lag" + suffix, Summarise(timing.startLagUs)});
  if (c.points > 1)
    figures.push_back({c.name, "delay - set" + suffix, Summarise(Minus(timing.delayUs, c.delayMs * 1000.0))});
  figures.push_back(
      {c.name, "settling - set" + suffix, Summarise({static_cast<double>(pauseUs) - info.settlingMs * 1000.0})});
  if (boardTrace) figures.push_back({c.name, "sample - start", Summarise(timing.sampleUs)});
  if (boardTrace && c.points > 1)
    figures.push_back({c.name, "settled - set", Summarise(Minus(timing.settledUs, c.delayMs * 1000.0))});

  findings.forcedSwitches = r.forcedSwitches;
  if (timing.startUs.empty()) return true;
  std::vector<double> starts = timing.startUs;
  for (double& t : starts) t += static_cast<double>(traceToClockUs);
  // Only the run's own pauses: from the settling wait's end to the last scan.
  const double from = starts.front() - layout.periodUs, to = starts.back() + layout.periodUs;
  std::vector<WatchedPause> inRun;
  for (const WatchedPause& p : findings.pauses)
    if (static_cast<double>(p.startUs) >= from && static_cast<double>(p.startUs) <= to) inRun.push_back(p);
  findings.pauses.swap(inRun);
  findings.late = FindLateScans(starts, timing.startLagUs, layout.periodUs, findings.pauses, kLateUs);
  return true;
}

// Each set-up runs twice: with the board's trace, the figures the trace
// gives; with it off, the run's own record, so that what the trace's writes
// cost shows. Both beside the pauses the run's thread met.
void BenchScans(const std::string& tsvPath, const std::string& beforePath) {
  const std::vector<Figure> before = beforePath.empty() ? std::vector<Figure>{} : ReadFigures(beforePath);
  const bool beside = !beforePath.empty();
  printf("Sampling runs on the simulated board, averaging 1; load average %s\n", LoadAverage().c_str());
  printf(
      "Microseconds. start lag: a scan's first status read - its grid time. delay, settling: measured - set.\n");
  printf("sample - start: when the converter completed the result the scan began with (negative: before).\n");
  printf("settled - set: from a point's selection to the completion of its first result, minus the delay.\n");
  printf("Each set-up runs with the board's trace (trace = 2) and without it (trace off: the figures from the\n");
  printf("run's own record of its port accesses).\n");
  PrintMachinePauses(5);
  if (beside) printf("\n%-27s  %-42s  %-42s\n", "", "before", "after");
  std::vector<Figure> figures;
  for (const ScanCase& c : kScanCases) {
    SetupNote note, quiet;
    RunFindings traced, untraced;
    const size_t first = figures.size();
    MeasureScan(c, TraceSource::kBoard, figures, note, traced);
    const size_t second = figures.size();
    MeasureScan(c, TraceSource::kRunWatch, figures, quiet, untraced);
    printf("\n%s: %s\n", c.name, note.text.c_str());
    PrintFigureHeader(beside);
    PrintFigures(figures, first, second, before, beside);
    printf("  trace off: %s\n", quiet.text.c_str());
    PrintFigures(figures, second, figures.size(), before, beside);
    PrintFindings("trace 2", traced, c.scans);
    PrintFindings("trace off", untraced, c.scans);
    fflush(stdout);
  }
  printf("\n");
  PrintMachinePauses(5);
  printf("load average at the end %s\n", LoadAverage().c_str());
  if (!tsvPath.empty()) WriteFigures(tsvPath, figures);
}
