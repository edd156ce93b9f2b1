// The writer thread against a run on another thread: every scan reaches the
// output once and in order, with the format's text before and after; a write
// that fails stops the run at once and says how many scans got out whole; and
// a run with no scan writes a file nothing, standard output its head and end.
#include "stream/stream_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "stream/testing/small_pipe.h"
#include "support/temp_folder.h"

namespace {

// "head\n", "<number>:<code>,<code>\n" per scan, "end <n> <how>\n".
struct LineFormat : StreamFormat {
  uint32_t points = 2;
  void Begin(std::string& out) override { out += "head\n"; }
  void Scan(uint64_t number, int64_t, const uint32_t* codes, std::string& out) override {
    out += std::to_string(number) + ":";
    for (uint32_t p = 0; p < points; ++p) out += (p > 0 ? "," : "") + std::to_string(codes[p]);
    out += "\n";
  }
  void End(uint64_t scans, const std::string& how, std::string& out) override {
    out += "end " + std::to_string(scans) + " " + how + "\n";
  }
};

std::string Expected(uint64_t scans) {
  std::string text = "head\n";
  for (uint64_t s = 1; s <= scans; ++s)
    text += std::to_string(s) + ":" + std::to_string(s) + "," + std::to_string(s + 1) + "\n";
  return text;
}

// Publishes scans 1..n as a run would, waiting while the queue is full;
// false when the reader asked it to stop.
bool Produce(ScanQueue& queue, uint64_t n) {
  for (uint64_t s = 1; s <= n;) {
    if (queue.ReaderStop()->load()) return false;
    uint32_t* room = queue.NextScan();
    if (room == nullptr) {
      std::this_thread::yield();
      continue;
    }
    room[0] = static_cast<uint32_t>(s);
    room[1] = static_cast<uint32_t>(s + 1);
    queue.Publish(s * 1000);
    ++s;
  }
  return true;
}

TEST(StreamWriter, EveryScanOnceInOrderBetweenTheHeadAndTheEnd) {
  ScopedTempFolder folder;
  StreamOutput out;
  int error = 0;
  ASSERT_EQ(OpenStreamOutput(folder.Path("run.txt").c_str(), false, out, error), OpenResult::kOpened);
  ScanQueue queue(16, 2);  // far smaller than the run: the ring turns many times
  LineFormat format;
  WriterSettings settings;
  settings.pollMs = 1;
  settings.writeEmptyRun = false;
  StreamWriter writer(queue, format, out, settings);
  ASSERT_TRUE(Produce(queue, 5000));
  const WriterReport report = writer.Finish(5000, "complete");
  EXPECT_FALSE(report.failed);
  EXPECT_EQ(report.written, 5000u);
  EXPECT_TRUE(CloseStreamOutput(out));
  EXPECT_EQ(ScopedTempFolder::Contents(folder.Path("run.txt")), Expected(5000) + "end 5000 complete\n");
}

// Each scan reaches a pipe's reader while the run goes on, not at its end.
TEST(StreamWriter, AScanReachesAPipeWhileTheRunGoesOn) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  StreamOutput out;
  out.fd = fds[1];
  out.mayStall = true;
  out.name = "the pipe";
  ScanQueue queue(16, 2);
  LineFormat format;
  StreamWriter writer(queue, format, out);
  ASSERT_TRUE(Produce(queue, 3));
  std::string seen;
  while (seen.find("3:3,4\n") == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 10000), 0) << "no scan came within 10 s: " << seen;
    char chunk[256];
    const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
    ASSERT_GT(got, 0);
    seen.append(chunk, static_cast<size_t>(got));
  }
  EXPECT_EQ(seen, Expected(3));
  writer.Finish(3, "stopped by Ctrl+C");
  ::close(fds[1]);
  char rest[64];
  const ssize_t got = ::read(fds[0], rest, sizeof rest);
  EXPECT_EQ(std::string(rest, got > 0 ? static_cast<size_t>(got) : 0), "end 3 stopped by Ctrl+C\n");
  ::close(fds[0]);
}

struct FailureCase {
  const char* name;
  int error;
};

// A full disk, or a reader gone: the run is asked to stop at once, and the
// report names the write's own error.
TEST(StreamWriter, AFailedWriteStopsTheRunWithItsOwnError) {
  ::signal(SIGPIPE, SIG_IGN);
  for (const FailureCase& c :
       {FailureCase{"/dev/full", ENOSPC}, FailureCase{"a pipe without its reader", EPIPE}}) {
    SCOPED_TRACE(c.name);
    StreamOutput out;
    int fds[2] = {-1, -1};
    int error = 0;
    if (c.error == ENOSPC) {
      ASSERT_EQ(OpenStreamOutput("/dev/full", false, out, error), OpenResult::kOpened);
    } else {
      ASSERT_EQ(::pipe(fds), 0);
      ::close(fds[0]);
      out.fd = fds[1];
      out.mayStall = true;
    }
    ScanQueue queue(16, 2);
    LineFormat format;
    StreamWriter writer(queue, format, out);
    EXPECT_FALSE(Produce(queue, 1000000));  // the writer stops it
    const WriterReport report = writer.Finish(queue.Published(), "stopped");
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(report.error, c.error);
    EXPECT_EQ(report.written, 0u);
    if (fds[1] >= 0) ::close(fds[1]);
    CloseStreamOutput(out);
  }
}

// While the run goes on, an output that takes nothing is waited on (the
// queue takes up the slack) unless the caller's patience ends (a second
// Ctrl+C): then the write is given up, what went stays counted, and the run
// is asked to stop.
TEST(StreamWriter, AStalledOutputIsGivenUpDuringTheRunOnlyWhenTheCallerSays) {
  SmallPipe pipe;
  ASSERT_TRUE(pipe.Open());
  ScanQueue queue(1024, 2);  // more than the pipe takes
  LineFormat format;
  std::atomic<bool> impatient{false};
  WriterSettings settings;
  settings.pollMs = 1;
  settings.cutShort = [&](uint64_t stalledMs) { return impatient.load() && stalledMs >= 100; };
  StreamWriter writer(queue, format, pipe.out, settings);
  // The queue fills (and the pipe): the run would stop for want of room,
  // but the writer goes on waiting.
  for (uint64_t s = 1; queue.Available() < queue.Capacity(); ++s) {
    uint32_t* room = queue.NextScan();
    room[0] = static_cast<uint32_t>(s);
    room[1] = static_cast<uint32_t>(s + 1);
    queue.Publish(s * 1000);
  }
  EXPECT_FALSE(queue.ReaderStop()->load());
  impatient = true;
  for (int i = 0; i < 1000 && !queue.ReaderStop()->load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(queue.ReaderStop()->load());
  const WriterReport report = writer.Finish(queue.Published(), "stopped");
  EXPECT_TRUE(report.failed);
  EXPECT_EQ(report.error, ETIMEDOUT);
  // What reached the pipe is whole scans from the first, and counted.
  std::string text(8192, '\0');
  const ssize_t got = ::read(pipe.fds[0], text.data(), text.size());
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  EXPECT_EQ(text.substr(0, text.rfind('\n') + 1), Expected(report.written));
  ::close(pipe.fds[0]);
  ::close(pipe.fds[1]);
}

// Reads the pipe to its end; what it got.
std::string ReadToTheEnd(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
  return text;
}

// The patience after the run counts from the run's end, not from the last
// progress of a write that stalled long before it: a reader that was away
// far longer than the limit, and is back within it of the end, gets every
// scan the queue held, and the end.
TEST(StreamWriter, AReaderBackSoonAfterTheRunsEndGetsEveryQueuedScan) {
  SmallPipe pipe;
  ASSERT_TRUE(pipe.Open());
  ScanQueue queue(2048, 2);  // more than the pipe takes
  LineFormat format;
  WriterSettings settings;
  settings.pollMs = 1;
  settings.stallLimitMs = 1000;
  // Asked as the stalled write waits: it tells how long it has stalled.
  // Asked after the run's end only while the limit has not run out.
  std::atomic<uint64_t> stalled{0};
  std::atomic<bool> finishing{false}, waitedAfterTheEnd{false};
  settings.cutShort = [&](uint64_t stalledMs) {
    stalled = stalledMs;
    if (finishing.load()) waitedAfterTheEnd = true;
    return false;
  };
  StreamWriter writer(queue, format, pipe.out, settings);
  ASSERT_TRUE(Produce(queue, 2000));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (stalled.load() < 2500 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(stalled.load(), 2500u) << "the write never stalled";
  // The reader is back once the writer waits on it after the run's end.
  std::string seen;
  std::thread reader([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!waitedAfterTheEnd.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seen = ReadToTheEnd(pipe.fds[0]);
  });
  finishing = true;
  const WriterReport report = writer.Finish(2000, "complete");
  ::close(pipe.fds[1]);
  reader.join();
  ::close(pipe.fds[0]);
  EXPECT_FALSE(report.failed) << report.error;
  EXPECT_EQ(report.written, 2000u);
  EXPECT_EQ(seen, Expected(2000) + "end 2000 complete\n");
}

// A reader that goes away while no scan comes (a slow run under | head) is
// seen at once, not at the next scan's write: the run is asked to stop.
TEST(StreamWriter, AReaderThatGoesAwayBetweenScansStopsTheRunAtOnce) {
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  StreamOutput out;
  out.fd = fds[1];
  out.mayStall = true;
  ScanQueue queue(16, 2);
  LineFormat format;
  StreamWriter writer(queue, format, out);
  ASSERT_TRUE(Produce(queue, 1));
  char line[64];
  ASSERT_GT(::read(fds[0], line, sizeof line), 0);
  ::close(fds[0]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!queue.ReaderStop()->load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(queue.ReaderStop()->load()) << "the run was never asked to stop";
  const WriterReport report = writer.Finish(1, "stopped");
  EXPECT_TRUE(report.failed);
  EXPECT_EQ(report.error, EPIPE);
  EXPECT_EQ(report.written, 1u);
  ::close(fds[1]);
}

// What the counting sync saw: when each sync came and how long the file
// was then.
struct SyncSeen {
  std::chrono::steady_clock::time_point at;
  off_t bytes;
};
std::vector<SyncSeen>* syncs = nullptr;
int CountSync(int fd) {
  struct stat st;
  ::fstat(fd, &st);
  syncs->push_back({std::chrono::steady_clock::now(), st.st_size});
  return ::fdatasync(fd);
}

// A file is forced to the disk at least every sync interval while scans are
// written (the writer's own interval, as a run has it), and once more after
// its last line, the end, before it is closed.
TEST(StreamWriter, AFileIsSyncedEveryIntervalWhileScansComeAndAfterItsEnd) {
  ScopedTempFolder folder;
  StreamOutput out;
  int error = 0;
  ASSERT_EQ(OpenStreamOutput(folder.Path("run.txt").c_str(), false, out, error), OpenResult::kOpened);
  std::vector<SyncSeen> seen;
  syncs = &seen;
  out.syncData = CountSync;
  ScanQueue queue(64, 2);
  LineFormat format;
  const WriterSettings settings;
  StreamWriter writer(queue, format, out, settings);
  // A scan every 10 ms for 3 s, as a slow run gives them.
  const auto start = std::chrono::steady_clock::now();
  const uint64_t scans = 300;
  // When this thread woke for each scan: a loaded machine that stops the
  // process stops the writer too, and the time it was stopped is no gap of
  // the writer's own.
  std::vector<std::chrono::steady_clock::time_point> woke{start};
  woke.reserve(scans + 1);
  for (uint64_t s = 1; s <= scans; ++s) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * s));
    woke.push_back(std::chrono::steady_clock::now());
    uint32_t* room = queue.NextScan();
    ASSERT_NE(room, nullptr);
    room[0] = static_cast<uint32_t>(s);
    room[1] = static_cast<uint32_t>(s + 1);
    queue.Publish(s * 1000);
  }
  const auto lastScan = std::chrono::steady_clock::now();
  const std::vector<SyncSeen> duringRun = seen;
  const WriterReport report = writer.Finish(scans, "complete");
  const size_t atFinish = seen.size();
  EXPECT_TRUE(CloseStreamOutput(out));
  syncs = nullptr;
  ASSERT_FALSE(report.failed);
  const std::string text = ScopedTempFolder::Contents(folder.Path("run.txt"));
  ASSERT_EQ(text, Expected(scans) + "end 300 complete\n");
  // The gaps, from the run's start to its last scan: none much longer than
  // the interval, half a second as the writer's settings document it (a
  // poll, and a loaded machine's slack, beside it).
  const auto interval = std::chrono::milliseconds(500);
  const auto slack = std::chrono::milliseconds(settings.pollMs + 1000);
  // Whatever of a gap this thread too spent stopped (woken later than its
  // 10 ms step) is left out of it.
  const auto stoppedWithin = [&woke](std::chrono::steady_clock::time_point from,
                                     std::chrono::steady_clock::time_point to) {
    std::chrono::steady_clock::duration stopped{};
    for (size_t i = 1; i < woke.size(); ++i) {
      if (woke[i] <= from || woke[i - 1] >= to) continue;
      const auto step = std::min(woke[i], to) - std::max(woke[i - 1], from);
      if (step > std::chrono::milliseconds(10)) stopped += step - std::chrono::milliseconds(10);
    }
    return stopped;
  };
  EXPECT_GE(duringRun.size(), 2u);
  auto before = start;
  for (const SyncSeen& sync : duringRun) {
    EXPECT_LE(sync.at - before - stoppedWithin(before, sync.at), interval + slack);
    before = sync.at;
  }
  EXPECT_LE(lastScan - before - stoppedWithin(before, lastScan), interval + slack)
      << duringRun.size() << " syncs while scans came";
  // The last sync saw the whole file, the end included, and came before
  // the close.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.size(), atFinish);
  EXPECT_EQ(seen.back().bytes, static_cast<off_t>(text.size()));
}

TEST(StreamWriter, ARunWithNoScanWritesAFileNothingAndStandardOutputItsHeadAndEnd) {
  ScopedTempFolder folder;
  for (bool file : {true, false}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    StreamOutput out;
    int error = 0;
    if (file) {
      ASSERT_EQ(OpenStreamOutput(folder.Path("run.txt").c_str(), false, out, error), OpenResult::kOpened);
    } else {
      out.fd = fds[1];
      out.mayStall = true;
    }
    ScanQueue queue(16, 2);
    LineFormat format;
    WriterSettings settings;
    settings.writeEmptyRun = !file;
    {
      StreamWriter writer(queue, format, out, settings);
      EXPECT_EQ(writer.Finish(0, "stopped by the digital input").written, 0u);
    }
    EXPECT_TRUE(CloseStreamOutput(out));
    ::close(fds[1]);
    char text[128];
    const ssize_t got = ::read(fds[0], text, sizeof text);
    ::close(fds[0]);
    if (file) {
      EXPECT_FALSE(std::filesystem::exists(folder.Path("run.txt")));
    } else {
      EXPECT_EQ(std::string(text, got > 0 ? static_cast<size_t>(got) : 0),
                "head\nend 0 stopped by the digital input\n");
    }
  }
}

}  // namespace
