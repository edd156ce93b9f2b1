// How fast results come from the simulated board through the driver binding,
// read as fast as they come, for each clock class. Build and run:
//
//   cmake --build build --target driver_bench nt786 && build/driver_bench [SECONDS]
//
// Each class runs in its own process and working directory (a fresh
// nt786sim.cfg); the overruns are the simulator's own count, from the summary
// line it writes to nt786lib.log at exit. SECONDS (default 5) per class.
// "longest pause" is the longest time between two status reads: a pause over
// one conversion period (286 us at 3500/s) means the reader was descheduled,
// and explains an overrun on a busy machine.
// libnt786.so must be the simulated board (ADC786_DRIVER=sim).
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "board/driver_binding.h"
#include "board/model786.h"

namespace {

struct ClockClass {
  const char* name;
  double rate;  // conversions per second
};

constexpr ClockClass kClasses[] = {{"3.58MHz", 3500}, {"895kHz", 874}, {"224kHz", 218}};

double Seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The child: reads results for the given time and reports the count and the
// span from the first result to the last through the pipe.
int ReadResults(const ClockClass& c, double seconds, int out) {
  if (!LoadLibraries() || !CheckLibFuncs() || !InitDriver(0)) {
    fprintf(stderr, "driver_bench: %s\n", DriverErrorText());
    return 1;
  }
  const uint32_t base = kDefaultAdcAddress;
  long results = 0, statusReads = 0;
  double first = 0, last = 0;
  const double end = Seconds() + seconds;
  uint32_t sum = 0;
  double previous = Seconds(), longestPause = 0;
  for (;;) {
    double now;
    for (;;) {
      ++statusReads;
      bool busy = ReadPortByte(base + kStatusPort) >= kStatusBusy;
      now = Seconds();
      if (now - previous > longestPause) longestPause = now - previous;
      previous = now;
      if (!busy || now > end + 1) break;
    }
    if (now > end) break;
    WritePortByte(base + kHoldPort, 1);
    sum += ReadPortByte(base + kHighPort) << 16 | ReadPortByte(base + kHoldPort) << 8 |
           ReadPortByte(base + kControlPort);
    WritePortByte(base + kHoldPort, 0);
    if (results++ == 0) first = now;
    last = now;
  }
  char line[128];
  int n = snprintf(line, sizeof line, "%ld %.9f %ld %.9f %u\n", results, last - first, statusReads, longestPause,
                   sum & 1);
  if (write(out, line, n) != n) return 1;
  (void)c;
  return 0;  // exit() writes the simulator's summary
}

bool RunClass(const ClockClass& c, double seconds) {
  char dir[] = "/tmp/driver_benchXXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  const std::string cfg = std::string(dir) + "/nt786sim.cfg";
  const std::string log = std::string(dir) + "/nt786lib.log";
  std::ofstream(cfg) << "clock = " << c.name << "\ntrace = 1\ninput.0 = sine 2 5\n";
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return false;
  fflush(stdout);  // the child must not print what the parent buffered
  pid_t child = fork();
  if (child == 0) {
    close(pipeFd[0]);
    if (chdir(dir) != 0) _exit(1);
    exit(ReadResults(c, seconds, pipeFd[1]));
  }
  close(pipeFd[1]);
  char buffer[128] = {};
  ssize_t got = read(pipeFd[0], buffer, sizeof buffer - 1);
  close(pipeFd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  long results = 0, statusReads = 0;
  double span = 0, longestPause = 0;
  unsigned ignored = 0;
  if (got <= 0 ||
      sscanf(buffer, "%ld %lf %ld %lf %u", &results, &span, &statusReads, &longestPause, &ignored) != 5 ||
      results < 2) {
    fprintf(stderr, "driver_bench: %s: no results\n", c.name);
    return false;
  }
  std::ifstream in(log);
  std::string line, summary;
  while (std::getline(in, line))
    if (line.rfind("conversions ", 0) == 0) summary = line;
  unsigned long long conversions = 0, taken = 0, overruns = 0;
  bool haveSummary = sscanf(summary.c_str(), "conversions %llu, taken %llu, overruns %llu", &conversions, &taken,
                            &overruns) == 3;
  const double perSecond = (results - 1) / span;
  const double off = (perSecond / c.rate - 1) * 100;
  printf(
      "%-8s %9.1f results/s  rate %4.0f  %+6.2f%%  overruns %s  (%ld results in %.2f s, "
      "%.0f ns a status read, longest pause %.0f us%s)\n",
      c.name, perSecond, c.rate, off, haveSummary ? std::to_string(overruns).c_str() : "?", results, span,
      span * 1e9 / statusReads, longestPause * 1e6,
      haveSummary ? (", sim: " + summary).c_str() : ", no summary in the log");
  fflush(stdout);
  unlink(cfg.c_str());
  unlink(log.c_str());
  rmdir(dir);
  return haveSummary && overruns == 0 && std::fabs(off) <= 1.0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 5;
  if (!(seconds > 0)) seconds = 5;
  bool allWithin = true;
  for (const ClockClass& c : kClasses) allWithin = RunClass(c, seconds) && allWithin;
  printf(allWithin ? "all classes within 1%% of their rate, no overruns\n"
                   : "NOT all classes within 1%% with no overruns\n");
  return allWithin ? 0 : 1;
}
