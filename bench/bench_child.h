// What every part of the acquisition benchmark shares: a child process in a
// fresh working directory of its own with its own nt786sim.cfg (so the driver
// starts afresh and its log is complete), the report the child sends back
// through a pipe, and the board bound, found and calibrated in it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/scan_acquisition.h"
#include "settings/configuration.h"

inline constexpr uint32_t kBase = 560;
inline constexpr uint32_t kMarkerPort = 1000;  // no board there: a read only marks the log
// The run watch's record of a run, in the child's working directory.
inline constexpr char kWatchTrace[] = "watch-trace.txt";
inline constexpr char kWatchPauses[] = "watch-pauses.txt";

uint64_t MonotonicMicros();

// What a child reports back through its pipe.
struct ChildReport {
  bool ok = false;
  char error[200] = "";
  uint32_t calibrationTime = 0;
  double findBoardMs = 0;
  // scan run
  ScanResult result = ScanResult::kTimedOut;
  uint32_t completed = 0;
  int64_t logToMonotonicUs = 0;  // monotonic us = log us + this
  double maxScanRate = 0;
  double rate = 0;
  double settlingCallUs = 0;  // PrepareSamplingRun, on the monotonic clock
  long forcedSwitches = 0;    // times the kernel put another task on the run's CPU
  bool watchSaved = false;    // the run watch's files are in the working folder
  // streamed runs
  double runSeconds = 0;     // the run's wall time
  double runCpuSeconds = 0;  // the run's own thread's processor time
  double writerCpuSeconds = 0;
  uint64_t written = 0;  // scans that reached the output
  // readings
  double readMicros[2] = {0, 0};
  double readMaxMicros[2] = {0, 0};
  uint64_t readings[2] = {0, 0};
  uint64_t readFailures[2] = {0, 0};
};

// A fresh folder under $TMPDIR holding config as its nt786sim.cfg; "" when
// none can be made.
std::string MakeWorkDir(const std::string& config);
// The folder and what the runs leave in it.
void RemoveWorkDir(const std::string& dir);

// False, with what in the report's error.
bool Fail(ChildReport& report, const std::string& what);
// In the child: bind the driver, find the board and calibrate it.
bool StartBoard(Configuration& cfg, ChildReport& report);

// "0.52 0.40 0.31": the machine's load beside the figures.
std::string LoadAverage();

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
