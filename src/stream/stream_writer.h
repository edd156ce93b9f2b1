// The consumer side of a stream: a thread that takes each scan out of the
// queue as it comes, formats it and writes it to the output, so that the
// sampling run never waits for its output. Standard output gets every scan
// within a poll interval of its completion; a file is forced to the disk at
// least once a second, so that however the program ends it holds every scan
// up to a second before, as whole lines but for the last.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "stream/scan_queue.h"
#include "stream/stream_format.h"
#include "stream/stream_output.h"

struct WriterSettings {
  int pollMs = 25;   // how often the queue is looked at
  int syncMs = 500;  // a regular file reaches the disk at least this often
  // After the run, an output that takes nothing this long is given up:
  // counted from the later of its last progress and the run's end, so that
  // a reader back within this long of the end gets every scan the queue
  // holds, however long it was away during the run.
  int stallLimitMs = 5000;
  // Asked while the output takes nothing during the run as well (a second
  // Ctrl+C): true gives it up. May be empty.
  StallPatience cutShort;
  // A run that took no scan: standard output still gets the format's text
  // before and after (a csv's comments), a file nothing at all.
  bool writeEmptyRun = true;
  // The thread keeps off the processor the run's thread was on when the
  // writer was made, and runs at a lower priority (nice 10), so that its
  // wake-ups and writes never take the run's processor from it.
  bool keepOffTheRun = true;
};

struct WriterReport {
  uint64_t written = 0;   // scans whose text reached the output whole
  bool failed = false;    // a write, the emptying or a sync failed, or the reader went away
  int error = 0;          // its errno; ETIMEDOUT: the output took nothing for too long
  bool cutShort = false;  // ETIMEDOUT at the caller's word (cutShort), not at the stall limit
  double cpuSeconds = 0;  // the writer thread's own processor time
};

class StreamWriter {
 public:
  // Starts the thread, which blocks every signal: signals reach the run's
  // thread. Made on the run's thread, before the run. The three must outlive
  // the writer.
  StreamWriter(ScanQueue& queue, StreamFormat& format, StreamOutput& output, WriterSettings settings = {});
  ~StreamWriter();  // Finish, if it was not called
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // After the run: writes what the queue still holds, then (when scans were
  // late) the format's lateness, the format's end with the run's count and
  // `how`, and ends the thread. On a failed write
  // the thread has already asked the run to stop (ScanQueue::AskToStop) and
  // writes nothing more.
  WriterReport Finish(uint64_t taken, const std::string& how, uint64_t late = 0, double mostLateMicros = 0);

 private:
  void Run();
  // False when the output failed; report_ then says why.
  bool Write(const std::string& text, const size_t* scanEnds, size_t scans);
  bool Patience(uint64_t stalledMs);
  void Fail(int error);
  // A pipe, socket or terminal whose reader has gone (POLLERR, POLLHUP),
  // seen while the writer waits for scans: the run need not wait for its
  // next scan to learn it.
  bool ReaderGone() const;

  ScanQueue& queue_;
  StreamFormat& format_;
  StreamOutput& output_;
  WriterSettings settings_;
  WriterReport report_;
  std::chrono::steady_clock::time_point lastSync_;
  bool unsynced_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> finishing_{false};
  std::chrono::steady_clock::time_point finishedAt_;  // written before finishing_
  uint64_t taken_ = 0;
  uint64_t late_ = 0;
  double mostLateMicros_ = 0;
  std::string how_;
  std::thread thread_;
};
