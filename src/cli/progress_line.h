// The progress line of a scripted run on a terminal: scans done of the
// total, elapsed and time left (a run until stopped: scans taken, elapsed
// and the rate held), redrawn a few times a second by a thread of its own
// from the run's counter, and wiped when the run ends. The run's thread
// never waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class ProgressLine {
 public:
  // Starts drawing on fd when fd is a terminal (or always, when forced);
  // otherwise does nothing. total 0: a run until stopped. expectedSeconds:
  // the run's expected length on its grid, for the time left.
  ProgressLine(int fd, const std::atomic<uint64_t>& done, uint64_t total, double expectedSeconds,
               bool force = false);
  ~ProgressLine();  // Stop()
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Ends the thread and wipes the line; the terminal is as it was before.
  void Stop();

 private:
  void Draw();

  int fd_;
  const std::atomic<uint64_t>& done_;
  uint64_t total_;
  double expectedSeconds_;
  std::chrono::steady_clock::time_point start_;
  size_t drawnLength_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// The line's text: "scan 120 of 500, elapsed 0:12, left 0:38"; for a run
// until stopped (total 0), "scans 120, elapsed 0:12, 10.00 scans/s".
std::string ProgressText(uint64_t done, uint64_t total, double elapsedSeconds, double expectedSeconds);
