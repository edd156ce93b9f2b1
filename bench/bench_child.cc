// The child reports a fixed-size record, so the parent reads it whole or
// knows the child could not report.
#include "bench/bench_child.h"

#include <time.h>

#include <fstream>
#include <vector>

#include "board/converter.h"
#include "board/driver_binding.h"

// Gives one benchmark child its surroundings and its board. MakeWorkDir writes the simulator's
// configuration into a new folder, InChild enters that folder before its body runs, and StartBoard
// then binds, finds and calibrates in that order, stopping at the first step that fails. Failures
// travel as text in the ChildReport, and RemoveWorkDir clears up once the child has ended.
uint64_t MonotonicMicros() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

std::string MakeWorkDir(const std::string& config) {
  const char* tmp = getenv("TMPDIR");
  // mkdtemp replaces the X's in place, so the pattern is copied into a writable buffer that ends
  // in a NUL.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/acquisition-bench.XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr) return "";
  const std::string dir(path.data());
  std::ofstream(dir + "/nt786sim.cfg") << config;
  return dir;
}

void RemoveWorkDir(const std::string& dir) {
  // rmdir removes only an empty folder, so a file a run newly leaves behind must join this list or
  // the folder stays.
  for (const char* name : {"nt786sim.cfg", "nt786lib.log", kWatchTrace, kWatchPauses})
    unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

bool Fail(ChildReport& report, const std::string& what) {
  // Text beyond 199 characters is cut to leave room for the NUL.
  snprintf(report.error, sizeof report.error, "%s", what.c_str());
  return false;
}

bool StartBoard(Configuration& cfg, ChildReport& report) {
  if (!LoadLibraries()) return Fail(report, std::string("LoadLibraries: ") + DriverErrorText());
  if (!CheckLibFuncs()) return Fail(report, std::string("CheckLibFuncs: ") + DriverErrorText());
  if (!InitDriver(0)) return Fail(report, std::string("DLL_Init: ") + DriverErrorText());
  // Ties the log's microseconds to the monotonic clock.
  const uint64_t before = MonotonicMicros();
  // The read falls between the two clock readings, so their midpoint is off by at most half their
  // distance: 1000 and 1010 give 1005, within 5 us.
  ReadPortByte(kMarkerPort);
  const uint64_t after = MonotonicMicros();
  report.logToMonotonicUs = static_cast<int64_t>((before + after) / 2);  // minus the log time, later
  cfg.adcAddress = kBase;
  const uint64_t found = MonotonicMicros();
  if (FindBoard(kBase) != Detection::kFound) return Fail(report, "FindBoard: no board at 560");
  report.findBoardMs = static_cast<double>(MonotonicMicros() - found) / 1000.0;
  if (Calibrate(cfg) != Calibration::kDone) return Fail(report, "Calibrate failed");
  report.calibrationTime = cfg.calibrationTime;
  return true;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}
