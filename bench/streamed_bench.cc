// Each run is a child on the simulated board with the run watch in front of
// the driver and the clock (trace off), so that its start lags and delays
// come from the run's own record of its port accesses; the run's thread's
// processor time and the writer thread's are read from their own clocks.
#include "bench/streamed_bench.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "bench/scan_case_start.h"
#include "bench/scan_bench.h"
#include "board/sampling_run.h"
#include "board/scan_acquisition.h"
#include "cli/scan_output.h"
#include "scan/scan_limits.h"
#include "screens/settling_notice.h"
#include "stream/scan_queue.h"
#include "stream/scan_stream.h"
#include "stream/stream_writer.h"

namespace {

enum class Way { kInMemory, kFile, kDevNull, kSlowPipe };
constexpr const char* kWayNames[] = {"in memory (spins)", "streamed to a file", "streamed to /dev/null",
                                     "streamed to a slow pipe"};

const ScanCase kStreamedCases[] = {
    {"1 point, 1000 Hz", "clock = 3.58MHz\n", 1, 1, 0, 1000.0, 2000, ClockClass::k3_58MHz},
    {"4 points, delay 2 ms, highest rate", "clock = 3.58MHz\n", 4, 1, 2, 0, 300, ClockClass::k3_58MHz},
    {"1 point, 10 Hz", "clock = 3.58MHz\n", 1, 1, 0, 10.0, 300, ClockClass::k3_58MHz},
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
    report.completed = cfg.controlCodes[kCompletedScansEntry];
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
  } else if (OpenStreamOutput(way == Way::kFile ? "run.csv" : "/dev/null", true, output, error) != OpenResult::kOpened) {
    return Fail(report, "cannot open the output");
  }
  const std::vector<uint32_t> codes(cfg.controlCodes.begin() + 1, cfg.controlCodes.begin() + 1 + c.points);
  const ScanHeader header{RunHeaderOf("scan", std::chrono::system_clock::now(), cfg),
                          cfg.scanRate, cfg.interChannelDelay, codes, c.scans, cfg.polarity,
                          (1.0 / cfg.scanRate) * 1000.0};
  const std::unique_ptr<StreamFormat> format = kScanFormats[1].make(header);
  ScanQueue queue(QueueScansFor(cfg.scanRate, 10), c.points);
  StreamWriter writer(queue, *format, output);
  StartRunWatch();
  PrepareStreamedRun(cfg);
  const double wall = WallSeconds(), cpu = ThreadCpuSeconds();
  const ScanRunEnd end = RunScanStream(cfg, queue, c.scans);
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

struct Measured {
  bool ok = false;
  std::string note;
  Stats lag, delay;
  ChildReport report;
};

Measured Measure(const ScanCase& c, Way way) {
  Measured m;
  const std::string dir = MakeWorkDir(std::string(c.simConfig) + "trace = 0\n");
  if (dir.empty() || !InChild(dir, [&](ChildReport& mine) { return RunStreamed(c, way, mine); }, m.report) ||
      !m.report.ok) {
    m.note = std::string("failed: ") + m.report.error;
    if (!dir.empty()) RemoveWorkDir(dir);
    return m;
  }
  std::vector<TraceAccess> accesses;
  const bool read = m.report.watchSaved && ReadTrace(dir + "/" + kWatchTrace, accesses);
  RemoveWorkDir(dir);
  if (!read) {
    m.note = "failed: the run watch kept no record";
    return m;
  }
  uint64_t pauseUs = 0;
  ScanLayout layout;
  const ScanTiming timing = AnalyseRun(accesses, c, m.report.rate, m.report.completed,
                                       ClockClassInfoFor(m.report.calibrationTime), 0, layout, pauseUs);
  m.lag = Summarise(timing.startLagUs);
  std::vector<double> delays = timing.delayUs;
  for (double& d : delays) d -= c.delayMs * 1000.0;
  m.delay = Summarise(delays);
  m.ok = true;
  return m;
}

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0; }

}  // namespace

void BenchStreamed() {
  printf("Streamed runs beside the run in memory: each set-up as the scanning mode runs it (its waits spin)\n");
  printf("and as adc786 scan streams it (asleep until %llu us before each wait's end, every scan through the\n",
         static_cast<unsigned long long>(kSpinMarginMicros));
  printf("queue to a writer thread, csv), to a file, to /dev/null and to a pipe whose reader naps 0.3 s\n");
  printf("between reads. From the run's own record (trace off); microseconds; load average %s.\n",
         LoadAverage().c_str());
  printf("lag: a scan's first status read - its grid time. delay - set: from a point's selection to its first\n");
  printf("status read, minus the delay. CPU: the thread's processor time over the run's wall time.\n");
  for (const ScanCase& c : kStreamedCases) {
    printf("\n%s, %u scans\n", c.name, c.scans);
    printf("  %-26s %8s %8s %8s   %8s %8s %8s   %9s %9s  %s\n", "", "lag mean", "p99", "max", "delay min", "mean",
           "max", "run CPU", "writer", "scans written");
    for (Way way : {Way::kInMemory, Way::kFile, Way::kDevNull, Way::kSlowPipe}) {
      const Measured m = Measure(c, way);
      printf("  %-26s", kWayNames[static_cast<int>(way)]);
      if (!m.ok) {
        printf(" %s\n", m.note.c_str());
        continue;
      }
      printf(" %8.1f %8.1f %8.1f", m.lag.mean, m.lag.p99, m.lag.max);
      if (c.points > 1)
        printf("   %8.1f %8.1f %8.1f", m.delay.min, m.delay.mean, m.delay.max);
      else
        printf("   %8s %8s %8s", "-", "-", "-");
      printf("   %8.2f%% ", Percent(m.report.runCpuSeconds, m.report.runSeconds));
      if (way == Way::kInMemory)
        printf("%9s", "-");
      else
        printf("%8.3f%%", Percent(m.report.writerCpuSeconds, m.report.runSeconds));
      printf("  %llu of %u\n", static_cast<unsigned long long>(m.report.written), m.report.completed);
      fflush(stdout);
    }
  }
  printf("\nload average at the end %s\n", LoadAverage().c_str());
}
