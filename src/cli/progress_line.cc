// The drawing thread holds no lock the run could meet: it only loads the
// run's counter. It takes no signals, so that Ctrl+C always reaches the
// thread of the run, and it runs at idle priority.
#include "cli/progress_line.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "files/file_replace.h"

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

// The cores the drawing thread may use: every core the run may use but the
// one the run is on now, so that its timer, its wake-ups and its writes never
// interrupt the run's busy waits. With a single core there is no choice.
bool OtherCores(cpu_set_t& others) {
  const int runCore = sched_getcpu();
  if (runCore < 0 || sched_getaffinity(0, sizeof others, &others) != 0) return false;
  CPU_CLR(runCore, &others);
  return CPU_COUNT(&others) > 0;
}

std::string Duration(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  const auto whole = static_cast<unsigned long>(std::lround(seconds));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lu:%02lu:%02lu", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lu:%02lu", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string ProgressText(uint64_t done, uint64_t total, double elapsedSeconds, double expectedSeconds) {
  char text[160];
  if (total == 0) {
    // The rate held so far: scans taken over the time they took.
    const double rate = elapsedSeconds > 0 ? static_cast<double>(done) / elapsedSeconds : 0;
    std::snprintf(text, sizeof text, "scans %llu, elapsed %s, %.*f scans/s",
                  static_cast<unsigned long long>(done), Duration(elapsedSeconds).c_str(),
                  rate >= 100 ? 1
                  : rate >= 1 ? 2
                              : 4,
                  rate);
    return text;
  }
  // A run on its grid ends when expected; one that has fallen behind it
  // ends as its pace so far says.
  double left = expectedSeconds - elapsedSeconds;
  if (done > 0)
    left = std::max(left, elapsedSeconds / static_cast<double>(done) *
                              (static_cast<double>(total) - static_cast<double>(done)));
  std::snprintf(text, sizeof text, "scan %llu of %llu, elapsed %s, left %s",
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                Duration(elapsedSeconds).c_str(), Duration(left).c_str());
  return text;
}

ProgressLine::ProgressLine(int fd, const std::atomic<uint64_t>& done, uint64_t total, double expectedSeconds,
                           bool force)
    : fd_(fd),
      done_(done),
      total_(total),
      expectedSeconds_(expectedSeconds),
      start_(std::chrono::steady_clock::now()) {
  if (!force && ::isatty(fd) != 1) return;
  // The new thread inherits the signal mask in force here.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  cpu_set_t others;
  const bool elsewhere = OtherCores(others);
  thread_ = std::thread([this, elsewhere, others] {
    if (elsewhere) pthread_setaffinity_np(pthread_self(), sizeof others, &others);
    // Idle priority: the line is drawn on a core nobody else wants, so
    // that it never takes the run's core from it, even for a moment.
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kRedrawEvery, [this] { return stopping_; })) Draw();
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

ProgressLine::~ProgressLine() { Stop(); }

void ProgressLine::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // Blanks over the last text, so that the terminal needs no escape codes.
  if (drawnLength_ > 0) {
    const std::string wipe = "\r" + std::string(drawnLength_, ' ') + "\r";
    WriteFully(fd_, wipe.data(), wipe.size());
  }
}

void ProgressLine::Draw() {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string text = ProgressText(done_.load(std::memory_order_relaxed), total_, elapsed, expectedSeconds_);
  const size_t length = text.size();
  // Blanks wipe what is left of a longer earlier text.
  if (length < drawnLength_) text.append(drawnLength_ - length, ' ');
  text.insert(0, "\r");
  WriteFully(fd_, text.data(), text.size());
  if (length > drawnLength_) drawnLength_ = length;
}
