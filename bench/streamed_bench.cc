// Each run is a child on the simulated board with the run watch in front of
// the driver and the clock (trace off), so that its start lags and delays
// come from the run's own record of its port accesses, and its late scans
// are set beside the stops of its thread that the watch saw; the run's
// thread's processor time and the writer thread's are read from their own
// clocks.
#include "bench/streamed_bench.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "bench/run_watch.h"
#include "bench/scan_bench.h"
#include "bench/scan_case_start.h"
#include "board/sampling_run.h"
#include "board/scan_acquisition.h"
#include "cli/scan_output.h"
#include "measure/scan_limits.h"
#include "screens/settling_notice.h"
#include "stream/scan_queue.h"
#include "stream/scan_stream.h"
#include "stream/stream_writer.h"

namespace {

enum class Way { kInMemory, kFile, kFileSpinning, kDevNull, kSlowPipe };
constexpr const char* kWayNames[] = {"in memory (spins)", "streamed to a file", "to a file, --spin",
                                     "streamed to /dev/null", "streamed to a slow pipe"};

// A sleeping run's p99 start lag may exceed the spinning one's by this much
// on this machine (the bar the scripted scan's sleeping waits are held to).
constexpr double kSleepingP99MarginUs = 50;

const ScanCase kStreamedCases[] = {
    {"1 point, 1000 Hz", "clock = 3.58MHz\n", 1, 1, 0, 1000.0, 2000, ClockClass::k3_58MHz},
    {"4 points, delay 2 ms, highest rate", "clock = 3.58MHz\n", 4, 1, 2, 0, 300, ClockClass::k3_58MHz},
    {"1 point, 10 Hz", "clock = 3.58MHz\n", 1, 1, 0, 10.0, 300, ClockClass::k3_58MHz},
    // Every wait a sleep, on a period that is no multiple of a 250 Hz
    // kernel's 4 ms tick, so that its scans meet the tick at every phase in
    // turn.
    {"1 point, 96.68 Hz (period 10.343 ms)", "clock = 3.58MHz\n", 1, 1, 0, 1000.0 / 10.343, 300,
     ClockClass::k3_58MHz},
    {"4 points, delay 20 ms, 10 Hz", "clock = 3.58MHz\n", 4, 1, 20, 10.0, 300, ClockClass::k3_58MHz},
};

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() { return static_cast<double>(MonotonicMicros()) * 1e-6; }

// A reader that takes what the pipe holds, then naps: it keeps up on
// average, in bursts, so the writer meets a full pipe again and again.
pid_t StartSlowReader(int readFd, int writeFd) {
  const pid_t pid = fork();
  if (pid == 0) {
    close(writeFd);  // else it would never see the pipe's end
    std::vector<char> chunk(65536);
    while (read(readFd, chunk.data(), chunk.size()) > 0) usleep(300000);
    _exit(0);
  }
  return pid;
}

bool RunStreamed(const ScanCase& c, Way way, ChildReport& report) {
  Configuration cfg;
  if (!StartScanCase(c, cfg, report)) return false;

  if (way == Way::kInMemory) {
    std::vector<uint32_t> buffer(static_cast<size_t>(c.points) * c.scans, 0);
    StartRunWatch();
    PrepareSamplingRun(cfg, WaitSettlingTime);
    const double wall = WallSeconds(), cpu = ThreadCpuSeconds();
    report.result = AcquireScans(cfg, buffer.data());
    report.runCpuSeconds = ThreadCpuSeconds() - cpu;
    report.runSeconds = WallSeconds() - wall;
    StopRunWatch();
    report.completed = cfg.CompletedScans();
    report.written = report.completed;
    report.watchSaved = SaveRunWatch(kWatchTrace, kWatchPauses);
    return true;
  }

  StreamOutput output;
  int error = 0, fds[2] = {-1, -1};
  pid_t reader = -1;
  if (way == Way::kSlowPipe) {
    if (pipe(fds) != 0) return Fail(report, "no pipe");
    reader = StartSlowReader(fds[0], fds[1]);
    close(fds[0]);
    output.fd = fds[1];
    output.name = "the pipe";
    output.mayStall = true;
  } else if (OpenStreamOutput(way == Way::kDevNull ? "/dev/null" : "run.csv", true, output, error) !=
             OpenResult::kOpened) {
    return Fail(report, "cannot open the output");
  }
  const std::vector<uint32_t> codes(cfg.PointCodes().begin(), cfg.PointCodes().end());
  const ScanHeader header{RunHeaderOf("scan", std::chrono::system_clock::now(), cfg),
                          cfg.scanRate,
                          cfg.interChannelDelay,
                          codes,
                          c.scans,
                          cfg.polarity,
                          {},
                          nullptr,
                          {},
                          nullptr};
  const std::unique_ptr<StreamFormat> format = kScanFormats[1].make(header);
  ScanQueue queue(QueueScansFor(cfg.scanRate, 10), c.points);
  StreamWriter writer(queue, *format, output);
  const bool spin = way == Way::kFileSpinning;
  StartRunWatch();
  PrepareStreamedRun(cfg, spin);
  const double wall = WallSeconds(), cpu = ThreadCpuSeconds();
  const ScanRunEnd end = RunScanStream(cfg, queue, c.scans, StreamRunWaits{spin, false});
  report.runCpuSeconds = ThreadCpuSeconds() - cpu;
  report.runSeconds = WallSeconds() - wall;
  StopRunWatch();
  const WriterReport written = writer.Finish(end.completed, "complete");
  report.result = end.result;
  report.completed = static_cast<uint32_t>(end.completed);
  report.written = written.written;
  report.writerCpuSeconds = written.cpuSeconds;
  CloseStreamOutput(output);
  if (fds[1] >= 0) close(fds[1]);
  if (reader > 0) waitpid(reader, nullptr, 0);
  unlink("run.csv");
  report.watchSaved = SaveRunWatch(kWatchTrace, kWatchPauses);
  return true;
}

// One run's record: its lags and its delays less the set delay.
struct Measured {
  bool ok = false;
  std::string note;
  std::vector<double> lags, delays;
  size_t late = 0, lateInAStop = 0;
  ChildReport report;
};

// A scan this late or later is counted as late, and set beside the stops of
// its thread (run_watch.h): a run's own waits end within a few microseconds
// of their time, so the late ones are those the machine stopped, unless a
// sleep woke after the stretch spun at its end.
constexpr double kLateUs = 10;

Measured Measure(const ScanCase& c, Way way) {
  Measured m;
  const std::string dir = MakeWorkDir(std::string(c.simConfig) + "trace = 0\n");
  if (dir.empty() ||
      !InChild(
          dir, [&](ChildReport& mine) { return RunStreamed(c, way, mine); }, m.report) ||
      !m.report.ok) {
    m.note = std::string("failed: ") + m.report.error;
    if (!dir.empty()) RemoveWorkDir(dir);
    return m;
  }
  std::vector<TraceAccess> accesses;
  std::vector<WatchedPause> pauses;
  const bool read = m.report.watchSaved && ReadTrace(dir + "/" + kWatchTrace, accesses) &&
                    ReadPauses(dir + "/" + kWatchPauses, pauses);
  RemoveWorkDir(dir);
  if (!read) {
    m.note = "failed: the run watch kept no record";
    return m;
  }
  uint64_t pauseUs = 0;
  ScanLayout layout;
  const ScanTiming timing = AnalyseRun(accesses, c, m.report.rate, m.report.completed,
                                       ClockClassInfoFor(m.report.calibrationTime), 0, layout, pauseUs, true);
  m.lags = timing.startLagUs;
  const LateScans late = FindLateScans(timing.startUs, timing.startLagUs, 1e6 / m.report.rate, pauses, kLateUs);
  m.late = late.scans.size();
  m.lateInAStop = late.explained;
  m.delays = timing.delayUs;
  for (double& d : m.delays) d -= c.delayMs * 1000.0;
  m.ok = true;
  return m;
}

// The runs of one way, pooled: every scan of every run counts once.
struct Pooled {
  size_t runs = 0;
  std::string failure;
  std::vector<double> lags, delays;
  double runCpu = 0, writerCpu = 0, wall = 0;
  uint64_t written = 0, completed = 0;
  size_t late = 0, lateInAStop = 0;

  void Add(const Measured& m) {
    if (!m.ok) {
      failure = m.note;
      return;
    }
    ++runs;
    lags.insert(lags.end(), m.lags.begin(), m.lags.end());
    delays.insert(delays.end(), m.delays.begin(), m.delays.end());
    runCpu += m.report.runCpuSeconds;
    writerCpu += m.report.writerCpuSeconds;
    wall += m.report.runSeconds;
    late += m.late;
    lateInAStop += m.lateInAStop;
    written += m.report.written;
    completed += m.report.completed;
  }
};

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0; }

}  // namespace

void BenchStreamed(int repeat) {
  printf("Streamed runs beside the run in memory: each set-up as the scanning mode runs it (its waits spin)\n");
  printf("and as adc786 scan streams it (asleep until %llu us before each wait's end, every scan through the\n",
         static_cast<unsigned long long>(kSpinMarginMicros));
  printf("queue to a writer thread, csv), to a file, to /dev/null and to a pipe whose reader naps 0.3 s\n");
  printf("between reads. From the run's own record (trace off); microseconds; load average %s.\n",
         LoadAverage().c_str());
  printf("lag: a scan's first status read - its grid time. late: the share of scans %.0f us or more late, and\n",
         kLateUs);
  printf("of those, the share that a stop of the run's thread by the machine (%llu us or more) accounts for.\n",
         static_cast<unsigned long long>(kWatchedPauseUs));
  printf("delay - set: from a point's selection to its first status read, minus the delay.\n");
  printf("CPU: the thread's processor time over the run's wall time.\n");
  if (repeat > 1)
    printf("Each row pools %d runs, taken in turn with the other rows' (so the machine's spells fall on all).\n",
           repeat);
  constexpr Way kWays[] = {Way::kInMemory, Way::kFile, Way::kFileSpinning, Way::kDevNull, Way::kSlowPipe};
  int barsMet = 0, bars = 0;
  for (const ScanCase& c : kStreamedCases) {
    printf("\n%s, %u scans%s\n", c.name, c.scans, repeat > 1 ? " a run" : "");
    printf("  %-26s %8s %8s %8s %6s %8s   %8s %8s %8s   %9s %9s  %s\n", "", "lag mean", "p99", "max", "late",
           "by stops", "delay min", "mean", "max", "run CPU", "writer", "scans written");
    Pooled pooled[std::size(kWays)];
    for (int r = 0; r < repeat; ++r)
      for (size_t w = 0; w < std::size(kWays); ++w) pooled[w].Add(Measure(c, kWays[w]));
    for (size_t w = 0; w < std::size(kWays); ++w) {
      const Pooled& p = pooled[w];
      printf("  %-26s", kWayNames[static_cast<int>(kWays[w])]);
      if (p.runs == 0) {
        printf(" %s\n", p.failure.c_str());
        continue;
      }
      const Stats lag = Summarise(p.lags), delay = Summarise(p.delays);
      printf(" %8.1f %8.1f %8.1f %5.2f%%", lag.mean, lag.p99, lag.max,
             Percent(static_cast<double>(p.late), static_cast<double>(p.lags.size())));
      if (p.late > 0)
        printf(" %7.0f%%", Percent(static_cast<double>(p.lateInAStop), static_cast<double>(p.late)));
      else
        printf(" %8s", "-");
      if (c.points > 1)
        printf("   %8.1f %8.1f %8.1f", delay.min, delay.mean, delay.max);
      else
        printf("   %8s %8s %8s", "-", "-", "-");
      printf("   %8.2f%% ", Percent(p.runCpu, p.wall));
      if (kWays[w] == Way::kInMemory)
        printf("%9s", "-");
      else
        printf("%8.3f%%", Percent(p.writerCpu, p.wall));
      printf("  %llu of %llu", static_cast<unsigned long long>(p.written),
             static_cast<unsigned long long>(p.completed));
      if (!p.failure.empty()) printf("  (a run %s)", p.failure.c_str());
      printf("\n");
    }
    // The bar: a sleeping run to a file against the same run spinning.
    const Pooled& sleeping = pooled[1];
    const Pooled& spinning = pooled[2];
    if (sleeping.runs > 0 && spinning.runs > 0) {
      const double bar = Summarise(spinning.lags).p99 + kSleepingP99MarginUs;
      const double p99 = Summarise(sleeping.lags).p99;
      const bool met = p99 <= bar;
      ++bars;
      barsMet += met ? 1 : 0;
      printf("  p99 bar (--spin's p99 + %.0f us): %.1f us; sleeping %.1f us: %s\n", kSleepingP99MarginUs, bar,
             p99, met ? "met" : "MISSED");
    }
    fflush(stdout);
  }
  printf("\np99 bar met in %d of %d set-ups; load average at the end %s\n", barsMet, bars, LoadAverage().c_str());
}
