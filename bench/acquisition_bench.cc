// Timing of the board protocol and of sampling runs on the simulated board,
// in real time through the real driver binding (libnt786.so beside this
// program). A benchmark, not a test: it asserts nothing and prints figures.
//
//   cmake --build build -j 4 --target acquisition_bench nt786 && build/acquisition_bench
//   build/acquisition_bench scan | calibration | readvolts    (one part only)
//   build/acquisition_bench scan --tsv FILE       (also keep the scan figures)
//   build/acquisition_bench scan --before FILE    (beside figures kept earlier)
//   bench/scan_before_after.sh REF                (REF's code against this tree's)
//   build/acquisition_bench scripted [--repeat N] (the same set-ups through adc786 scan)
//   build/acquisition_bench machine [--seconds S] (how often the machine stops a spinning thread)
//
// Every case runs in a child process in its own fresh working directory
// under $TMPDIR, with its own nt786sim.cfg, so the driver starts afresh and
// its log nt786lib.log is complete (flushed at the child's exit).
//
// Scan runs take the steps of every sampling run: PrepareSamplingRun (entry
// 1 selected, the settling wait), then AcquireScans. Each set-up runs twice: with trace = 2, read back from
// the board's log (bench/scan_trace.h), and with the trace off, read from the
// run's own record of its port accesses (bench/run_watch.h), so that what
// the trace's writes cost shows. Per set-up, in microseconds:
//   start lag       a scan's first status read minus its grid time t0 + k x
//                   period; t0 is the program's clock reading just before scan
//                   0, which a millisecond clock rounds down to the millisecond
//                   (the unit is told apart by the figures: on a microsecond
//                   grid no scan starts before scan 0's start + k x period)
//   delay - set     inter-channel delays between the points of a scan, from
//                   the selecting write to the next point's first status read
//   settling - set  the settling wait: the pause in port traffic before the run
//   sample - start  when the converter completed the result a scan's first
//                   conversion latched, from the board's phase in the trace
//                   (negative: sampled before the scan started)
// Beside them, the run watch's stops of the run's thread (20 us or more with
// nothing of its own between two steps: the machine's time, not the
// program's), and each scan that started 50 us or more late set beside the
// longest such stop before it. The machine part and both ends of the scan
// part show how often the machine stops a thread that does nothing but spin.
//
// The scripted part runs the same set-ups as `adc786 scan` (the build's own,
// beside this program, on the simulated board) twice: standard error on a
// file, where no progress line is drawn, and on a pseudo-terminal, where it
// is; both beside the run stage's own run above, by their start lag.
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/run_watch.h"
#include "bench/scan_trace.h"
#include "board/clock_class.h"
#include "board/converter.h"
#include "board/driver_binding.h"
#include "board/sampling_run.h"
#include "board/scan_acquisition.h"
#include "scan/scan_limits.h"
#include "settings/configuration.h"

namespace {

constexpr uint32_t kBase = 560;
constexpr uint32_t kMarkerPort = 1000;  // no board there: a read only marks the log

uint64_t MonotonicMicros() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// What a child reports back through its pipe.
struct ChildReport {
  bool ok = false;
  char error[200] = "";
  uint32_t calibrationTime = 0;
  double findBoardMs = 0;
  // scan run
  uint16_t result = 0;
  uint32_t completed = 0;
  int64_t logToMonotonicUs = 0;  // monotonic us = log us + this
  double maxScanRate = 0;
  double rate = 0;
  double settlingCallUs = 0;  // PrepareSamplingRun, on the monotonic clock
  long forcedSwitches = 0;    // times the kernel put another task on the run's CPU
  bool watchSaved = false;    // the run watch's files are in the working folder
  // readings
  double readMicros[2] = {0, 0};
  double readMaxMicros[2] = {0, 0};
  uint64_t readings[2] = {0, 0};
  uint64_t readFailures[2] = {0, 0};
};

struct ScanCase {
  const char* name;
  const char* simConfig;  // nt786sim.cfg besides trace = 2
  uint32_t points;
  uint32_t averaging;
  uint32_t delayMs;
  double rate;  // 0: the highest the set-up allows
  uint32_t scans;
};

// The set-ups of the scan benchmark, run in-process and through adc786 scan.
const ScanCase kScanCases[] = {
    {"1 point, 1000 Hz", "clock = 3.58MHz\n", 1, 1, 0, 1000.0, 2000},
    {"4 points, delay 2 ms, highest rate", "clock = 3.58MHz\n", 4, 1, 2, 0, 300},
    {"2 points, no delay, highest rate", "clock = 3.58MHz\n", 2, 1, 0, 0, 2000},
    // Just above the 224 KHz class's threshold, to calibrate in 5 s and not 16.
    {"1 point, 224 kHz class, highest rate", "clock = 224kHz\ncalibration_ms = 5200\n", 1, 1, 0, 0, 500},
};

std::string MakeWorkDir(const std::string& config) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/acquisition-bench.XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr) return "";
  const std::string dir(path.data());
  std::ofstream(dir + "/nt786sim.cfg") << config;
  return dir;
}

constexpr char kWatchTrace[] = "watch-trace.txt";
constexpr char kWatchPauses[] = "watch-pauses.txt";

void RemoveWorkDir(const std::string& dir) {
  for (const char* name : {"nt786sim.cfg", "nt786lib.log", kWatchTrace, kWatchPauses})
    unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

bool Fail(ChildReport& report, const std::string& what) {
  snprintf(report.error, sizeof report.error, "%s", what.c_str());
  return false;
}

// In the child: bind the driver, find the board and calibrate it.
bool StartBoard(Configuration& cfg, ChildReport& report) {
  if (!LoadLibraries()) return Fail(report, std::string("LoadLibraries: ") + DriverErrorText());
  if (!CheckLibFuncs()) return Fail(report, std::string("CheckLibFuncs: ") + DriverErrorText());
  if (!InitDriver(0)) return Fail(report, std::string("DLL_Init: ") + DriverErrorText());
  // Ties the log's microseconds to the monotonic clock.
  const uint64_t before = MonotonicMicros();
  ReadPortByte(kMarkerPort);
  const uint64_t after = MonotonicMicros();
  report.logToMonotonicUs = static_cast<int64_t>((before + after) / 2);  // minus the log time, later
  cfg.adcAddress = kBase;
  const uint64_t found = MonotonicMicros();
  if (FindBoard(kBase) != 1) return Fail(report, "FindBoard: no board at 560");
  report.findBoardMs = static_cast<double>(MonotonicMicros() - found) / 1000.0;
  if (Calibrate(cfg) != 1) return Fail(report, "Calibrate failed");
  report.calibrationTime = cfg.calibrationTime;
  return true;
}

void SpinMs(uint64_t ms) {
  const uint64_t start = MonotonicMicros();
  while (MonotonicMicros() - start <= ms * 1000) {
  }
}

bool RunScan(const ScanCase& c, ChildReport& report) {
  Configuration cfg;
  if (!StartBoard(cfg, report)) return false;
  cfg.pointsPerScan = c.points;
  cfg.averaging = c.averaging;
  cfg.interChannelDelay = c.delayMs;
  cfg.scansPerRun = c.scans;
  for (uint32_t i = 1; i <= c.points; ++i) cfg.controlCodes[i] = i - 1;
  report.maxScanRate = MaxScanRate(cfg);
  cfg.scanRate = c.rate > 0 ? c.rate : report.maxScanRate;
  report.rate = cfg.scanRate;
  std::vector<uint32_t> buffer(static_cast<size_t>(c.points) * c.scans, 0);

  // As every sampling run does: the first point's input and its settling
  // time, then the run.
  StartRunWatch();
  const uint64_t settlingStart = MonotonicMicros();
  PrepareSamplingRun(cfg);
  report.settlingCallUs = static_cast<double>(MonotonicMicros() - settlingStart);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  report.result = AcquireScans(cfg, buffer.data());
  getrusage(RUSAGE_SELF, &after);
  report.forcedSwitches = after.ru_nivcsw - before.ru_nivcsw;
  report.completed = cfg.controlCodes[kCompletedScansEntry];
  // Readings that wait for results to complete, so that the trace shows
  // the converter's phase even when every wait of the run found a result.
  cfg.averaging = 4;
  for (int i = 0; i < 3; ++i) ReadVolts(cfg);
  StopRunWatch();
  report.watchSaved = SaveRunWatch(kWatchTrace, kWatchPauses);
  return true;
}

bool RunCalibration(ChildReport& report) {
  Configuration cfg;
  return StartBoard(cfg, report);
}

bool RunReadings(double seconds, ChildReport& report) {
  Configuration cfg;
  if (!StartBoard(cfg, report)) return false;
  const uint32_t averagings[2] = {1, 16};
  for (int i = 0; i < 2; ++i) {
    cfg.averaging = averagings[i];
    ReadVolts(cfg);  // selects the input
    SpinMs(ClockClassInfoFor(cfg.calibrationTime).settlingMs);
    ReadVolts(cfg);  // from here on readings follow each other as in the polled loop
    const uint64_t start = MonotonicMicros();
    const uint64_t stop = start + static_cast<uint64_t>(seconds * 1e6);
    uint64_t last = start;
    uint64_t count = 0;
    double longest = 0;
    while (last < stop) {
      if (ReadVolts(cfg) == -10.0) ++report.readFailures[i];
      const uint64_t now = MonotonicMicros();
      longest = std::max(longest, static_cast<double>(now - last));
      last = now;
      ++count;
    }
    report.readings[i] = count;
    report.readMicros[i] = static_cast<double>(last - start) / static_cast<double>(count);
    report.readMaxMicros[i] = longest;
  }
  return true;
}

// Runs body in a child working in dir; false when the child could not report.
template <typename Body>
bool InChild(const std::string& dir, Body body, ChildReport& report) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    ChildReport mine;
    if (chdir(dir.c_str()) != 0)
      Fail(mine, "cannot enter " + dir);
    else
      mine.ok = body(mine);
    if (write(fds[1], &mine, sizeof mine) != static_cast<ssize_t>(sizeof mine)) _exit(2);
    close(fds[1]);
    exit(0);  // not _exit: the driver's log is flushed at exit
  }
  close(fds[1]);
  ssize_t got = 0;
  char* into = reinterpret_cast<char*>(&report);
  while (got < static_cast<ssize_t>(sizeof report)) {
    const ssize_t n = read(fds[0], into + got, sizeof report - got);
    if (n <= 0) break;
    got += n;
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got == static_cast<ssize_t>(sizeof report);
}

// --- the parts ------------------------------------------------------------

// --- sampling runs -----------------------------------------------------------

struct Figure {
  std::string setup;
  std::string metric;
  Stats stats;
};

struct SetupNote {
  std::string setup;
  std::string text;
};

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Values minus a set length, for the figures "delay - set".
std::vector<double> Minus(std::vector<double> values, double set) {
  for (double& v : values) v -= set;
  return values;
}

// The run after the settling wait in a trace: its scans against their grid,
// its delays and its sampling instants. layout and pauseUs say what was
// assumed and found.
ScanTiming AnalyseRun(const std::vector<TraceAccess>& accesses, const ScanCase& c, double rate, uint32_t completed,
                      const ClockClassInfo& info, int64_t traceToClockUs, ScanLayout& layout, uint64_t& pauseUs) {
  // The settling wait is the first pause of (nearly) its length.
  const std::vector<TraceAccess> run = RunAfterPause(accesses, kBase, uint64_t{info.settlingMs} * 900, pauseUs);
  const std::vector<TraceConversion> conversions = FindConversions(run, kBase);
  layout.points = c.points;
  layout.averaging = c.averaging;
  layout.periodUs = (1.0 / rate) * 1e6;
  layout.converterPeriodUs = info.conversionSeconds * 1e6;
  layout.traceToClockUs = traceToClockUs;
  layout.converterPhaseKnown =
      ConverterPhase(conversions, layout.converterPeriodUs, layout.converterPhaseUs);
  // The run's own conversions: the dropped one and those of its scans.
  const size_t inRun = std::min(conversions.size(), 1 + static_cast<size_t>(completed) * c.points * c.averaging);
  const std::vector<TraceConversion> runConversions(conversions.begin(), conversions.begin() + inRun);
  ScanTiming timing = AnalyseScanRun(runConversions, layout);
  if (Summarise(timing.startLagUs).min < -2.0) {
    layout.gridUnitUs = 1000;
    timing = AnalyseScanRun(runConversions, layout);
  }
  return timing;
}

// Where a run's figures come from: the simulated board's trace (trace = 2),
// or, with the board's trace off, the run's own record of its port accesses.
enum class TraceSource { kBoard, kRunWatch };

// Beyond the figures: the pauses of the run's thread between its first and
// last scan, and the scans that started late set beside them.
struct RunFindings {
  bool watched = false;
  std::vector<WatchedPause> pauses;
  LateScans late;
  long forcedSwitches = 0;
};

constexpr double kLateUs = 50;

// One set-up in its child; its figures, a line that says how the run went,
// and what the run's own thread saw.
bool MeasureScan(const ScanCase& c, TraceSource source, std::vector<Figure>& figures, SetupNote& note,
                 RunFindings& findings) {
  note.setup = c.name;
  const bool boardTrace = source == TraceSource::kBoard;
  const std::string dir = MakeWorkDir(std::string(c.simConfig) + (boardTrace ? "trace = 2\n" : "trace = 0\n"));
  ChildReport r;
  if (dir.empty() || !InChild(dir, [&](ChildReport& mine) { return RunScan(c, mine); }, r) || !r.ok) {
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
  snprintf(text, sizeof text,
           "period %.4f ms, %u of %u scans (result %u), %zu found; grid unit %s; PrepareSamplingRun call %+.0f us "
           "over its length; %s",
           layout.periodUs / 1000.0, r.completed, c.scans, r.result, timing.startLagUs.size(),
           layout.gridUnitUs > 1 ? "1 ms" : "1 us", r.settlingCallUs - info.settlingMs * 1000.0,
           summary.empty() ? "no board summary" : summary.c_str());
  note.text = text;
  const std::string suffix = boardTrace ? "" : ", trace off";
  figures.push_back({c.name, "start lag" + suffix, Summarise(timing.startLagUs)});
  if (c.points > 1)
    figures.push_back({c.name, "delay - set" + suffix, Summarise(Minus(timing.delayUs, c.delayMs * 1000.0))});
  figures.push_back({c.name, "settling - set" + suffix,
                     Summarise({static_cast<double>(pauseUs) - info.settlingMs * 1000.0})});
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
  printf("  %s: the run's thread stopped %zu times for %llu us or more (%zu for 50 us or more, longest %llu us; "
         "inside a port access %zu, longest %llu us); forced context switches %ld\n",
         label, f.pauses.size(), static_cast<unsigned long long>(kWatchedPauseUs), over50,
         static_cast<unsigned long long>(longest), inCalls, static_cast<unsigned long long>(longestInCall),
         f.forcedSwitches);
  printf("  %s: %zu of %zu scans started %.0f us or more late, %zu of them within such a stop at least as long as "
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

void WriteFigures(const std::string& path, const std::vector<Figure>& figures) {
  std::ofstream out(path);
  for (const Figure& f : figures)
    out << f.setup << '\t' << f.metric << '\t' << f.stats.n << '\t' << f.stats.min << '\t' << f.stats.mean << '\t'
        << f.stats.p99 << '\t' << f.stats.max << '\n';
}

std::vector<Figure> ReadFigures(const std::string& path) {
  std::vector<Figure> figures;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    Figure f;
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    f.setup = line.substr(0, tab1);
    f.metric = line.substr(tab1 + 1, tab2 - tab1 - 1);
    if (sscanf(line.c_str() + tab2 + 1, "%zu %lf %lf %lf %lf", &f.stats.n, &f.stats.min, &f.stats.mean, &f.stats.p99,
               &f.stats.max) == 5)
      figures.push_back(f);
  }
  return figures;
}

const Stats* Find(const std::vector<Figure>& figures, const std::string& setup, const std::string& metric) {
  for (const Figure& f : figures)
    if (f.setup == setup && f.metric == metric) return &f.stats;
  return nullptr;
}

void PrintStats(const Stats* s) {
  if (s == nullptr || s->n == 0) {
    printf("  %6s %8s %8s %8s %8s", "-", "-", "-", "-", "-");
    return;
  }
  printf("  %6zu %8.1f %8.1f %8.1f %8.1f", s->n, s->min, s->mean, s->p99, s->max);
}

void PrintMachinePauses(double seconds) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const std::vector<WatchedPause> pauses = WatchIdleSpin(seconds);
  getrusage(RUSAGE_SELF, &after);
  const uint64_t bounds[] = {kWatchedPauseUs, 50, 200, 1000};
  printf("The machine alone, a thread reading the monotonic clock in a tight loop for %.0f s: stops of", seconds);
  uint64_t longest = 0;
  for (uint64_t bound : bounds) {
    size_t n = 0;
    for (const WatchedPause& p : pauses) n += p.lengthUs >= bound ? 1 : 0;
    printf(" >= %llu us %zu,", static_cast<unsigned long long>(bound), n);
  }
  for (const WatchedPause& p : pauses) longest = std::max(longest, p.lengthUs);
  printf(" longest %llu us; forced context switches %ld\n", static_cast<unsigned long long>(longest),
         after.ru_nivcsw - before.ru_nivcsw);
}

void PrintFigureHeader(bool beside) {
  printf("  %-25s", "");
  for (int i = 0; i < (beside ? 2 : 1); ++i) printf("  %6s %8s %8s %8s %8s", "n", "min", "mean", "p99", "max");
  printf("\n");
}

void PrintFigures(const std::vector<Figure>& figures, size_t first, size_t end, const std::vector<Figure>& before,
                  bool beside) {
  for (size_t i = first; i < end; ++i) {
    printf("  %-25s", figures[i].metric.c_str());
    if (beside) PrintStats(Find(before, figures[i].setup, figures[i].metric));
    PrintStats(&figures[i].stats);
    printf("\n");
  }
}

// Each set-up runs twice: with the board's trace, the figures the trace
// gives; with it off, the run's own record, so that what the trace's writes
// cost shows. Both beside the pauses the run's thread met.
void BenchScans(const std::string& tsvPath, const std::string& beforePath) {
  const std::vector<Figure> before = beforePath.empty() ? std::vector<Figure>{} : ReadFigures(beforePath);
  const bool beside = !beforePath.empty();
  printf("Sampling runs on the simulated board, averaging 1; load average %s\n", LoadAverage().c_str());
  printf("Microseconds. start lag: a scan's first status read - its grid time. delay, settling: measured - set.\n");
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

// --- the same set-ups through adc786 scan ------------------------------------

// The folder this program lives in, where the build's adc786 is too.
std::string OwnFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string self(path, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/'));
}

// Runs adc786 scan with c's set-up in dir, writing run.csv; standard error
// on a pseudo-terminal (progress line drawn) or on dir/err.txt (none).
bool RunScripted(const std::string& dir, const ScanCase& c, bool progress, std::string& error) {
  const std::string folder = OwnFolder();
  std::vector<std::string> args{folder + "/adc786", "scan", "--averaging", std::to_string(c.averaging),
                                "--scans", std::to_string(c.scans), "--format", "csv", "--output", "run.csv"};
  std::string codes = "0";
  if (c.points > 1) codes += "-" + std::to_string(c.points - 1);
  args.insert(args.end(), {"--codes", codes, "--delay", std::to_string(c.delayMs), "--rate"});
  if (c.rate > 0) {
    char rate[32];
    snprintf(rate, sizeof rate, "%.6f", c.rate);
    args.push_back(rate);
  } else {
    args.push_back("max");
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The simulated board even in a build whose libnt786.so drives real ports.
  const std::string simulator = folder + "/e2e-driver";

  fflush(stdout);
  int terminal = -1;
  const pid_t pid = progress ? forkpty(&terminal, nullptr, nullptr, nullptr) : fork();
  if (pid < 0) {
    error = "cannot start adc786";
    return false;
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (!progress) {
      freopen("/dev/null", "r", stdin);
      freopen("/dev/null", "w", stdout);
      freopen("err.txt", "w", stderr);
    }
    if (access((simulator + "/libnt786.so").c_str(), F_OK) == 0) setenv("LD_LIBRARY_PATH", simulator.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string seen;
  if (progress) {
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(terminal, chunk, sizeof chunk);
      if (n > 0) seen.append(chunk, static_cast<size_t>(n));
      else if (n < 0 && errno == EINTR) continue;
      else break;  // EIO once the program has ended
    }
    close(terminal);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream err(dir + "/err.txt");
    std::string line;
    std::getline(err, line);
    error = "adc786 scan failed: " + (progress ? seen.substr(0, 200) : line);
    return false;
  }
  if (progress && seen.find(" of " + std::to_string(c.scans) + ", elapsed ") == std::string::npos &&
      c.scans > 1000) {
    error = "no progress line was drawn";
    return false;
  }
  return true;
}

// What the run's csv says of it: the clock class, the rate, the completed scans.
bool ReadCsvHeader(const std::string& path, const ClockClassInfo*& info, double& rate, uint32_t& completed) {
  std::ifstream in(path);
  std::string line;
  bool haveClock = false, haveRate = false, haveScans = false;
  while (std::getline(in, line) && line.rfind("#", 0) == 0) {
    if (line.rfind("# clock: ", 0) == 0) {
      for (ClockClass k : {ClockClass::k3_58MHz, ClockClass::k895kHz, ClockClass::k224kHz}) {
        const std::string name = InfoOf(k).name;
        if (line.compare(9, name.size(), name) == 0) {
          info = &InfoOf(k);
          haveClock = true;
        }
      }
    }
    haveRate = haveRate || sscanf(line.c_str(), "# rate: %lf Hz", &rate) == 1;
    haveScans = haveScans || sscanf(line.c_str(), "# scans: %u of", &completed) == 1;
  }
  return haveClock && haveRate && haveScans;
}

// One set-up through adc786 scan: the start lag of its scans.
bool MeasureScripted(const ScanCase& c, bool progress, Stats& startLag, std::string& note) {
  const std::string dir = MakeWorkDir(std::string(c.simConfig) + "trace = 2\n");
  if (dir.empty()) return false;
  std::string error;
  const ClockClassInfo* info = nullptr;
  double rate = 0;
  uint32_t completed = 0;
  std::vector<TraceAccess> accesses;
  const bool ran = RunScripted(dir, c, progress, error) &&
                   ReadCsvHeader(dir + "/run.csv", info, rate, completed) &&
                   ReadTrace(dir + "/nt786lib.log", accesses);
  for (const char* name : {"run.csv", "err.txt"}) unlink((dir + "/" + name).c_str());
  RemoveWorkDir(dir);
  if (!ran) {
    note = "failed: " + (error.empty() ? std::string("no csv header or trace") : error);
    return false;
  }
  uint64_t pauseUs = 0;
  ScanLayout layout;
  const ScanTiming timing = AnalyseRun(accesses, c, rate, completed, *info, 0, layout, pauseUs);
  startLag = Summarise(timing.startLagUs);
  char text[160];
  snprintf(text, sizeof text, "%u of %u scans, grid unit %s", completed, c.scans,
           layout.gridUnitUs > 1 ? "1 ms" : "1 us");
  note = text;
  return true;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each set-up runs repeat times in each of the three ways, interleaved, so
// that a busy moment of the machine falls on one run and not on one way;
// the table gives the medians of the runs' p99 and maximum.
void BenchScripted(int repeat) {
  printf("The same set-ups through adc786 scan, standard error on a file (no progress line) and on a\n");
  printf("pseudo-terminal (progress line), beside the run stage's own run; load average %s\n",
         LoadAverage().c_str());
  printf("Start lag of the scans in microseconds (a scan's first status read - its grid time):\n");
  printf("medians over %d runs of each run's p99 and maximum.\n\n", repeat);
  printf("%-38s %-16s %-16s %-16s %s\n", "", "interactive", "adc786 scan", "scan + progress", "max: progress - none");
  printf("%-38s", "");
  for (int i = 0; i < 3; ++i) printf(" %7s %7s ", "p99", "max");
  printf("\n");
  for (const ScanCase& c : kScanCases) {
    std::vector<double> p99[3], max[3];
    std::string failure;
    for (int r = 0; r < repeat; ++r) {
      std::vector<Figure> figures;
      SetupNote note;
      RunFindings findings;
      if (MeasureScan(c, TraceSource::kBoard, figures, note, findings)) {
        const Stats* lag = Find(figures, c.name, "start lag");
        p99[0].push_back(lag->p99);
        max[0].push_back(lag->max);
      } else {
        failure = "interactive: " + note.text;
      }
      for (int way = 1; way <= 2; ++way) {
        Stats lag;
        std::string text;
        if (MeasureScripted(c, way == 2, lag, text)) {
          p99[way].push_back(lag.p99);
          max[way].push_back(lag.max);
        } else {
          failure = (way == 2 ? "with progress: " : "without progress: ") + text;
        }
      }
    }
    printf("%-38s", c.name);
    for (int way = 0; way < 3; ++way) {
      if (max[way].empty()) printf(" %7s %7s ", "-", "-");
      else printf(" %7.1f %7.1f ", Median(p99[way]), Median(max[way]));
    }
    if (!max[1].empty() && !max[2].empty()) printf("  %+7.1f", Median(max[2]) - Median(max[1]));
    printf("\n");
    if (!failure.empty()) printf("  %s\n", failure.c_str());
    fflush(stdout);
  }
  printf("\nload average at the end %s\n", LoadAverage().c_str());
}

void BenchCalibration() {
  printf("Calibration, default calibration_ms per clock (FindBoard time, calibrationTime, class)\n");
  for (const char* clockName : {"3.58MHz", "895kHz", "224kHz"}) {
    const std::string dir = MakeWorkDir(std::string("clock = ") + clockName + "\n");
    ChildReport r;
    if (dir.empty() || !InChild(dir, RunCalibration, r) || !r.ok) {
      printf("  %-8s failed: %s\n", clockName, r.error);
    } else {
      const ClockClassInfo& info = ClockClassInfoFor(r.calibrationTime);
      printf("  %-8s FindBoard %.3f ms, calibrationTime %u ms -> \"%s\", settling %u ms\n", clockName, r.findBoardMs,
             r.calibrationTime, info.name, info.settlingMs);
    }
    if (!dir.empty()) RemoveWorkDir(dir);
  }
}

void BenchReadings() {
  const double seconds = 3.0;
  const double periodUs = 1e6 / 3500.0;
  printf("ReadVolts, 3.58 MHz class, trace = 0, %.0f s each (conversion period %.1f us)\n", seconds, periodUs);
  const std::string dir = MakeWorkDir("clock = 3.58MHz\n");
  ChildReport r;
  if (dir.empty() || !InChild(dir, [&](ChildReport& mine) { return RunReadings(seconds, mine); }, r) || !r.ok) {
    printf("  failed: %s\n", r.error);
  } else {
    const uint32_t averagings[2] = {1, 16};
    for (int i = 0; i < 2; ++i)
      printf("  averaging %2u: %llu readings, %.1f us a reading = %.3f conversion periods (%.3f per conversion), "
             "longest %.1f us, time-outs %llu\n",
             averagings[i], static_cast<unsigned long long>(r.readings[i]), r.readMicros[i], r.readMicros[i] / periodUs,
             r.readMicros[i] / periodUs / averagings[i], r.readMaxMicros[i],
             static_cast<unsigned long long>(r.readFailures[i]));
  }
  if (!dir.empty()) RemoveWorkDir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  bool scan = false, calibration = false, readings = false, scripted = false, machine = false;
  int repeat = 3;
  double seconds = 10;
  std::string tsvPath, beforePath;
  for (int i = 1; i < argc; ++i) {
    const std::string part = argv[i];
    if (part == "scan") {
      scan = true;
    } else if (part == "calibration") {
      calibration = true;
    } else if (part == "readvolts") {
      readings = true;
    } else if (part == "scripted") {
      scripted = true;
    } else if (part == "machine") {
      machine = true;
    } else if (part == "--seconds" && i + 1 < argc) {
      seconds = std::max(0.1, atof(argv[++i]));
    } else if (part == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, atoi(argv[++i]));
    } else if ((part == "--tsv" || part == "--before") && i + 1 < argc) {
      (part == "--tsv" ? tsvPath : beforePath) = argv[++i];
    } else {
      fprintf(stderr, "usage: %s [scan] [calibration] [readvolts] [scripted [--repeat N]] [machine [--seconds S]] "
                      "[--tsv FILE] [--before FILE]\n", argv[0]);
      return 2;
    }
  }
  if (!scan && !calibration && !readings && !scripted && !machine)
    scan = calibration = readings = scripted = machine = true;
  if (machine) PrintMachinePauses(seconds);
  if (calibration) BenchCalibration();
  if (readings) BenchReadings();
  if (scan) BenchScans(tsvPath, beforePath);
  if (scripted) BenchScripted(repeat);
  return 0;
}
