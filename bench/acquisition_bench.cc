// Timing of the board protocol and of sampling runs on the simulated board,
// in real time through the real driver binding (libnt786.so beside this
// program). A benchmark, not a test: it asserts nothing and prints figures.
//
//   cmake --build build -j 4 --target acquisition_bench nt786 && build/acquisition_bench
//   build/acquisition_bench scan | calibration | readvolts    (one part only)
//
// Every case runs in a child process in its own fresh working directory
// under $TMPDIR, with its own nt786sim.cfg, so the driver starts afresh and
// its log nt786lib.log is complete (flushed at the child's exit).
//
// Scan runs use trace = 2 and are read back from the log, whose lines are
// `MICROSECONDS R|W PORT VALUE`, identical repeated reads folded as ` xCOUNT`.
// A conversion is the hold write of 1 that latches it; its ready wait starts
// at the first status read after the previous write. Scan k's start is the
// start of the ready wait of its first conversion (conversion 1 + k x N x A;
// conversion 0 is the dropped one): the run reads nothing between the moment
// its scan deadline is met and that status read. The log's time base is tied
// to CLOCK_MONOTONIC by one status read timed on both sides, and the run's
// start tick t0 is the first tick count AcquireScans reads (taken through a
// clock wrapper). Scan k's grid time is t0 + k x period (ms); its error is
// start - grid, which the 1 ms tick puts in [0, 1) ms at best. "Lateness" is
// start minus the first tick at or after the grid time: the run's own delay,
// which is either an overrun (the previous scan's last port access came at or
// after that tick, counted apart) or the process not running (the machine).
// The run length is scan 0's start to the run's last port access (the hold
// release), set against runDuration = (scans - 1) / rate + 1 / maxScanRate.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/clock.h"
#include "board/clock_class.h"
#include "board/converter.h"
#include "board/driver_binding.h"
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

// The monotonic clock, remembering the first tick count read after Arm().
struct FirstTickClock : Clock {
  Clock* real = nullptr;
  bool armed = false;
  uint64_t first = 0;
  uint64_t TickCount() override {
    const uint64_t t = real->TickCount();
    if (armed) {
      armed = false;
      first = t;
    }
    return t;
  }
  int64_t ElapsedClock() override { return real->ElapsedClock(); }
};

// What a child reports back through its pipe.
struct ChildReport {
  bool ok = false;
  char error[200] = "";
  uint32_t calibrationTime = 0;
  double findBoardMs = 0;
  // scan run
  uint16_t result = 0;
  uint32_t completed = 0;
  uint64_t t0 = 0;
  int64_t logToMonotonicUs = 0;  // monotonic µs = log µs + this
  double callMs = 0;             // ticks around AcquireScans, as the flow's elapsed time
  double maxScanRate = 0;
  double runDuration = 0;
  // readings
  double readMicros[2] = {0, 0};
  double readMaxMicros[2] = {0, 0};
  uint64_t readings[2] = {0, 0};
  uint64_t readFailures[2] = {0, 0};
};

struct ScanCase {
  const char* name;
  uint32_t points;
  uint32_t averaging;
  uint32_t delayMs;
  double rate;  // 0: the highest the set-up allows
  uint32_t scans;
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

void RemoveWorkDir(const std::string& dir) {
  for (const char* name : {"nt786sim.cfg", "nt786lib.log"}) unlink((dir + "/" + name).c_str());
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
  if (!DLL_Init(0)) return Fail(report, std::string("DLL_Init: ") + DriverErrorText());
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
  const uint64_t start = TickCount();
  while (TickCount() < start + ms) {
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
  cfg.controlCodes[c.points + 1] = cfg.controlCodes[1];
  report.maxScanRate = MaxScanRate(cfg);
  cfg.scanRate = c.rate > 0 ? c.rate : report.maxScanRate;
  report.runDuration = RunDuration(cfg, report.maxScanRate);
  std::vector<uint32_t> buffer(static_cast<size_t>(c.points) * c.scans, 0);

  // As the run stage does: the first point's input, then its settling time.
  WritePortByte(kBase, cfg.polarity + cfg.controlCodes[1]);
  SpinMs(ClockClassInfoFor(cfg.calibrationTime).settlingMs);

  FirstTickClock clock;
  clock.real = &CurrentClock();
  ReadPortByte(kMarkerPort);
  SetClock(&clock);
  const uint64_t start = TickCount();
  clock.armed = true;
  report.result = AcquireScans(cfg, buffer.data());
  const uint64_t end = TickCount();
  SetClock(nullptr);
  ReadPortByte(kMarkerPort);
  report.t0 = clock.first;
  report.completed = cfg.controlCodes[33];
  report.callMs = static_cast<double>(end - start);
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

// --- the log --------------------------------------------------------------

struct PortEvent {
  uint64_t us;
  char kind;  // 'R' or 'W'
  uint32_t port;
  uint32_t value;
};

std::vector<PortEvent> ReadLog(const std::string& path, std::string& summary) {
  std::vector<PortEvent> events;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long us;
    char kind;
    unsigned port;
    char value[32];
    if (sscanf(line.c_str(), "%llu %c %u %31s", &us, &kind, &port, value) == 4 && (kind == 'R' || kind == 'W')) {
      events.push_back({us, kind, port, static_cast<uint32_t>(strtoul(value, nullptr, 10))});
    } else if (line.rfind("conversions ", 0) == 0) {
      summary = line;
    }
  }
  return events;
}

struct ScanFigures {
  size_t scansSeen = 0;
  double maxErrorMs = 0, rmsErrorMs = 0, minErrorMs = 0;
  double maxLatenessMs = 0;
  size_t slowStarts = 0;     // lateness above 50 µs
  size_t overruns = 0;       // scans whose predecessor ended after their start tick
  size_t lateScans = 0;      // error of 1 ms or more
  double runLengthS = 0;     // scan 0's start to the run's last port write
  double droppedMs = 0;      // run's first port write to scan 0's start
};

ScanFigures Analyse(const ScanCase& c, const ChildReport& r, const std::vector<PortEvent>& all, double period) {
  ScanFigures f;
  // The run lies between the second and third marker reads.
  std::vector<PortEvent> run;
  int markers = 0;
  for (const PortEvent& e : all) {
    if (e.kind == 'R' && e.port == kMarkerPort) {
      ++markers;
      continue;
    }
    if (markers == 2) run.push_back(e);
  }
  if (run.empty()) return f;
  // The first marker tied the log to the monotonic clock.
  int64_t offset = r.logToMonotonicUs;
  for (const PortEvent& e : all)
    if (e.kind == 'R' && e.port == kMarkerPort) {
      offset -= static_cast<int64_t>(e.us);
      break;
    }
  std::vector<uint64_t> waitStarts;  // per conversion, log µs
  std::vector<uint64_t> before;      // per conversion, the port access before its ready wait
  uint64_t waitStart = 0, previous = 0, last = run.front().us;
  bool waiting = false;
  for (const PortEvent& e : run) {
    if (e.kind == 'R' && e.port == kBase + 3) {
      if (!waiting) {
        waitStart = e.us;
        previous = last;
      }
      waiting = true;
    } else if (e.kind == 'W') {
      if (e.port == kBase + 1 && e.value == 1) {
        waitStarts.push_back(waitStart);
        before.push_back(previous);
      }
      waiting = false;
    }
    last = e.us;
  }
  const size_t perScan = static_cast<size_t>(c.points) * c.averaging;
  double sumSquares = 0;
  bool first = true;
  for (size_t k = 0; 1 + k * perScan < waitStarts.size(); ++k) {
    const double startMs = static_cast<double>(static_cast<int64_t>(waitStarts[1 + k * perScan]) + offset) / 1000.0;
    const double gridMs = static_cast<double>(r.t0) + static_cast<double>(k) * period;
    const double error = startMs - gridMs;
    if (first || error > f.maxErrorMs) f.maxErrorMs = error;
    if (first || error < f.minErrorMs) f.minErrorMs = error;
    first = false;
    sumSquares += error * error;
    if (std::fabs(error) >= 1.0) ++f.lateScans;
    if (k > 0) {
      const double lateness = startMs - std::ceil(gridMs);
      f.maxLatenessMs = std::max(f.maxLatenessMs, lateness);
      if (lateness > 0.05) ++f.slowStarts;
      // The previous scan still running at the tick the grid allowed.
      const double previousEndMs = static_cast<double>(static_cast<int64_t>(before[1 + k * perScan]) + offset) / 1000.0;
      if (previousEndMs >= std::ceil(gridMs)) ++f.overruns;
    }
    ++f.scansSeen;
  }
  if (f.scansSeen > 0) {
    f.rmsErrorMs = std::sqrt(sumSquares / static_cast<double>(f.scansSeen));
    if (waitStarts.size() > 1) {
      f.runLengthS = static_cast<double>(run.back().us - waitStarts[1]) / 1e6;
      f.droppedMs = static_cast<double>(waitStarts[1] - run.front().us) / 1000.0;
    }
  }
  return f;
}

// --- the parts ------------------------------------------------------------

void BenchScans() {
  const ScanCase cases[] = {
      {"N=1 A=1 1000 Hz", 1, 1, 0, 1000.0, 2000},
      {"N=4 A=4 delay 2 ms, max rate", 4, 4, 2, 0, 500},
      {"N=2 A=1 delay 568 ms, max rate", 2, 1, 568, 0, 8},
  };
  printf("Sampling runs, 3.58 MHz class, trace = 2 (times in ms unless marked)\n");
  for (const ScanCase& c : cases) {
    const std::string dir = MakeWorkDir("clock = 3.58MHz\ntrace = 2\n");
    ChildReport r;
    if (dir.empty() || !InChild(dir, [&](ChildReport& mine) { return RunScan(c, mine); }, r) || !r.ok) {
      printf("%-32s failed: %s\n", c.name, r.error);
      if (!dir.empty()) RemoveWorkDir(dir);
      continue;
    }
    std::string summary;
    const std::vector<PortEvent> events = ReadLog(dir + "/nt786lib.log", summary);
    const double rate = c.rate > 0 ? c.rate : r.maxScanRate;
    const double period = (1.0 / rate) * 1000.0;
    const ScanFigures f = Analyse(c, r, events, period);
    printf("%s: rate %.4f Hz (max %.4f), period %.4f, calibrationTime %u\n", c.name, rate, r.maxScanRate, period,
           r.calibrationTime);
    printf("  result %u, scans completed %u of %u, starts found in the log %zu\n", r.result, r.completed, c.scans,
           f.scansSeen);
    printf("  start - grid: max %.3f, min %.3f, rms %.3f; scans off by 1 ms or more: %zu; lateness after the tick: max %.3f, "
           "above 0.05: %zu; previous scan still running at the start tick: %zu\n",
           f.maxErrorMs, f.minErrorMs, f.rmsErrorMs, f.lateScans, f.maxLatenessMs, f.slowStarts, f.overruns);
    printf("  run length %.4f s against runDuration %.4f s (%+.3f%%); dropped conversion and start-over %.3f; "
           "AcquireScans call %.0f\n",
           f.runLengthS, r.runDuration, (f.runLengthS / r.runDuration - 1.0) * 100.0, f.droppedMs, r.callMs);
    printf("  board: %s\n", summary.empty() ? "(no summary)" : summary.c_str());
    RemoveWorkDir(dir);
  }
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
             r.calibrationTime, info.clockLabel, info.settlingMs);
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
  bool scan = argc < 2, calibration = argc < 2, readings = argc < 2;
  for (int i = 1; i < argc; ++i) {
    const std::string part = argv[i];
    if (part == "scan") {
      scan = true;
    } else if (part == "calibration") {
      calibration = true;
    } else if (part == "readvolts") {
      readings = true;
    } else {
      fprintf(stderr, "usage: %s [scan] [calibration] [readvolts]\n", argv[0]);
      return 2;
    }
  }
  if (calibration) BenchCalibration();
  if (readings) BenchReadings();
  if (scan) BenchScans();
  return 0;
}
