// The sampling thread never wakes the writer (that would be a system call in
// the run): the writer looks at the queue every poll interval, and takes all
// that has come at once. A scan is released back to the run only once its
// text is written, so the queue's room is what the output has not yet taken.
#include "stream/stream_writer.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// At most this many scans are formatted and written in one go.
constexpr size_t kBatchScans = 1024;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Every processor this process may use but `core`; false when there is no
// other.
bool OtherCores(int core, cpu_set_t& others) {
  if (core < 0 || sched_getaffinity(0, sizeof others, &others) != 0) return false;
  CPU_CLR(core, &others);
  return CPU_COUNT(&others) > 0;
}

}  // namespace

StreamWriter::StreamWriter(ScanQueue& queue, StreamFormat& format, StreamOutput& output, WriterSettings settings)
    : queue_(queue), format_(format), output_(output), settings_(std::move(settings)) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const int runCore = settings_.keepOffTheRun ? sched_getcpu() : -1;
  thread_ = std::thread([this, runCore] {
    cpu_set_t others;
    if (OtherCores(runCore, others)) pthread_setaffinity_np(pthread_self(), sizeof others, &others);
    if (settings_.keepOffTheRun) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    Run();
  });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

StreamWriter::~StreamWriter() {
  if (thread_.joinable()) Finish(queue_.Published(), "stopped");
}

WriterReport StreamWriter::Finish(uint64_t taken, const std::string& how, uint64_t late, double mostLateMicros) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ = taken;
    how_ = how;
    late_ = late;
    mostLateMicros_ = mostLateMicros;
    finishedAt_ = std::chrono::steady_clock::now();
    finishing_.store(true);
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  return report_;
}

bool StreamWriter::Patience(uint64_t stalledMs) {
  if (finishing_.load()) {
    const auto sinceEnd = std::chrono::steady_clock::now() - finishedAt_;
    const uint64_t endedMs =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEnd).count());
    if (std::min(stalledMs, endedMs) >= static_cast<uint64_t>(settings_.stallLimitMs)) return true;
  }
  if (settings_.cutShort && settings_.cutShort(stalledMs)) {
    report_.cutShort = true;
    return true;
  }
  return false;
}

bool StreamWriter::ReaderGone() const {
  if (!output_.mayStall) return false;
  pollfd watched{output_.fd, 0, 0};
  return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLERR | POLLHUP)) != 0;
}

void StreamWriter::Fail(int error) {
  report_.failed = true;
  report_.error = error;
  queue_.AskToStop();
}

bool StreamWriter::Write(const std::string& text, const size_t* scanEnds, size_t scans) {
  size_t written = 0;
  const bool ok = WriteStreamOutput(
      output_, text.data(), text.size(), [this](uint64_t stalledMs) { return Patience(stalledMs); }, written);
  const int error = errno;
  // Only the scans whose text reached the output whole count as written.
  report_.written += static_cast<uint64_t>(std::upper_bound(scanEnds, scanEnds + scans, written) - scanEnds);
  unsynced_ = unsynced_ || written > 0;
  if (!ok) Fail(error);
  return ok;
}

void StreamWriter::Run() {
  std::string text;
  std::vector<size_t> ends;
  ends.reserve(kBatchScans);
  lastSync_ = std::chrono::steady_clock::now();
  const auto syncEvery = std::chrono::milliseconds(settings_.syncMs);
  for (;;) {
    const size_t available = std::min(queue_.Available(), kBatchScans);
    if (available > 0) {
      text.clear();
      ends.clear();
      if (!output_.begun) {
        if (!BeginStreamOutput(output_)) {
          Fail(errno);
          break;
        }
        format_.Begin(text);
      }
      const uint64_t first = queue_.FirstNumber();
      for (size_t i = 0; i < available; ++i) {
        format_.Scan(first + i, static_cast<int64_t>(queue_.StartMicros(i)), queue_.Codes(i), text);
        ends.push_back(text.size());
      }
      if (!Write(text, ends.data(), ends.size())) break;
      queue_.Release(available);
    } else if (finishing_.load()) {
      // The run ended before Finish was called: what it published is seen.
      if (queue_.Available() == 0) break;
    } else if (ReaderGone()) {
      Fail(EPIPE);
      break;
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(settings_.pollMs), [this] { return finishing_.load(); });
    }
    if (unsynced_ && std::chrono::steady_clock::now() - lastSync_ >= syncEvery) {
      if (!SyncStreamOutput(output_)) {
        Fail(errno);
        break;
      }
      unsynced_ = false;
      lastSync_ = std::chrono::steady_clock::now();
    }
  }
  if (!report_.failed && (output_.begun || settings_.writeEmptyRun)) {
    text.clear();
    bool ok = true;
    if (!output_.begun) {
      ok = BeginStreamOutput(output_);
      if (!ok) Fail(errno);
      format_.Begin(text);
    }
    std::string how;
    uint64_t taken = 0, late = 0;
    double mostLateMicros = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      how = how_;
      taken = taken_;
      late = late_;
      mostLateMicros = mostLateMicros_;
    }
    if (late > 0) format_.Late(late, mostLateMicros, text);
    format_.End(taken, how, text);
    if (ok && Write(text, nullptr, 0) && unsynced_ && !SyncStreamOutput(output_)) Fail(errno);
  }
  report_.cpuSeconds = ThreadCpuSeconds();
}
