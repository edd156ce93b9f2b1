// Each run goes in a fresh folder with the set-up's nt786sim.cfg and trace
// 2; its csv says the rate and the scans completed, its trace the rest.
#include "bench/scripted_bench.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "bench/scan_bench.h"

namespace {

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
  std::vector<std::string> args{folder + "/adc786", "scan",
                                "--averaging",      std::to_string(c.averaging),
                                "--scans",          std::to_string(c.scans),
                                "--format",         "csv",
                                "--output",         "run.csv"};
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
      // A run whose streams cannot be set up would measure something else.
      if (freopen("/dev/null", "r", stdin) == nullptr || freopen("/dev/null", "w", stdout) == nullptr ||
          freopen("err.txt", "w", stderr) == nullptr)
        _exit(126);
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
      if (n > 0)
        seen.append(chunk, static_cast<size_t>(n));
      else if (n < 0 && errno == EINTR)
        continue;
      else
        break;  // EIO once the program has ended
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

// What the run's csv says of it: the rate and the completed scans.
bool ReadCsvHeader(const std::string& path, double& rate, uint32_t& completed) {
  std::ifstream in(path);
  std::string line;
  bool haveRate = false, haveScans = false;
  while (std::getline(in, line) && line.rfind("#", 0) == 0) {
    haveRate = haveRate || sscanf(line.c_str(), "# rate: %lf Hz", &rate) == 1;
    // A tree from before the streamed run says the scans at the top.
    haveScans = haveScans || sscanf(line.c_str(), "# scans: %u of", &completed) == 1;
  }
  // Since then the last line does: "# end: 20 scans (complete)".
  if (!haveScans) {
    std::ifstream again(path);
    while (std::getline(again, line))
      haveScans = sscanf(line.c_str(), "# end: %u scans", &completed) == 1 || haveScans;
  }
  return haveRate && haveScans;
}

// One set-up through adc786 scan: the start lag of its scans.
bool MeasureScripted(const ScanCase& c, bool progress, Stats& startLag, std::string& note) {
  const std::string dir = MakeWorkDir(std::string(c.simConfig) + "trace = 2\n");
  if (dir.empty()) return false;
  std::string error;
  double rate = 0;
  uint32_t completed = 0;
  std::vector<TraceAccess> accesses;
  const bool ran = RunScripted(dir, c, progress, error) && ReadCsvHeader(dir + "/run.csv", rate, completed) &&
                   ReadTrace(dir + "/nt786lib.log", accesses);
  for (const char* name : {"run.csv", "err.txt"}) unlink((dir + "/" + name).c_str());
  RemoveWorkDir(dir);
  if (!ran) {
    note = "failed: " + (error.empty() ? std::string("no csv header or trace") : error);
    return false;
  }
  uint64_t pauseUs = 0;
  ScanLayout layout;
  // The build's own adc786 counts microseconds: its grid is read from the
  // earliest scan, as the streamed runs' is.
  const ScanTiming timing =
      AnalyseRun(accesses, c, rate, completed, InfoOf(c.clockClass), 0, layout, pauseUs, true);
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

}  // namespace

// Each set-up runs repeat times in each of the three ways, interleaved, so
// that a busy moment of the machine falls on one run and not on one way;
// the table gives the medians of the runs' p99 and maximum.
void BenchScripted(int repeat) {
  printf("The same set-ups through adc786 scan, standard error on a file (no progress line) and on a\n");
  printf("pseudo-terminal (progress line), beside the run stage's own run; load average %s\n",
         LoadAverage().c_str());
  printf("Start lag of the scans in microseconds (a scan's first status read - its grid time):\n");
  printf("medians over %d runs of each run's p99 and maximum.\n\n", repeat);
  printf("%-38s %-16s %-16s %-16s %s\n", "", "interactive", "adc786 scan", "scan + progress",
         "max: progress - none");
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
      if (max[way].empty())
        printf(" %7s %7s ", "-", "-");
      else
        printf(" %7.1f %7.1f ", Median(p99[way]), Median(max[way]));
    }
    if (!max[1].empty() && !max[2].empty()) printf("  %+7.1f", Median(max[2]) - Median(max[1]));
    printf("\n");
    if (!failure.empty()) printf("  %s\n", failure.c_str());
    fflush(stdout);
  }
  printf("\nload average at the end %s\n", LoadAverage().c_str());
}
