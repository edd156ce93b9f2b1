// The progress line: its text, and that it is drawn over itself and wiped
// at the end, leaving nothing on the terminal.
#include "cli/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

namespace {

TEST(ProgressText, DoneOfTotalElapsedAndLeft) {
  // Before the first scan the expected length says what is left.
  EXPECT_EQ(ProgressText(0, 500, 2.0, 50.0), "scan 0 of 500, elapsed 0:02, left 0:48");
  // A run on its grid ends when expected, though its first scans came at once.
  EXPECT_EQ(ProgressText(3, 1000, 0.25, 99.9), "scan 3 of 1000, elapsed 0:00, left 1:40");
  // One that fell behind ends as its pace says: 100 scans in 10 s leave 40 s.
  EXPECT_EQ(ProgressText(100, 500, 10.0, 30.0), "scan 100 of 500, elapsed 0:10, left 0:40");
  EXPECT_EQ(ProgressText(1, 3601, 1.0, 0.0), "scan 1 of 3601, elapsed 0:01, left 1:00:00");
  // A run slower than expected shows nothing below zero.
  EXPECT_EQ(ProgressText(0, 10, 9.0, 5.0), "scan 0 of 10, elapsed 0:09, left 0:00");
  // Past 2^32 scans the count goes on.
  EXPECT_EQ(ProgressText(4294967297ull, 8589934592ull, 4294967.0, 8589934.0),
            "scan 4294967297 of 8589934592, elapsed 1193:02:47, left 1193:02:47");
}

// A run until stopped has no total: the scans taken, the time and the rate
// it has held.
TEST(ProgressText, UntilStoppedTheScansTheTimeAndTheRateHeld) {
  EXPECT_EQ(ProgressText(0, 0, 0.0, 0.0), "scans 0, elapsed 0:00, 0.0000 scans/s");
  EXPECT_EQ(ProgressText(120, 0, 12.0, 0.0), "scans 120, elapsed 0:12, 10.00 scans/s");
  EXPECT_EQ(ProgressText(3600000, 0, 3600.0, 0.0), "scans 3600000, elapsed 1:00:00, 1000.0 scans/s");
  EXPECT_EQ(ProgressText(3, 0, 60.0, 0.0), "scans 3, elapsed 1:00, 0.0500 scans/s");
}

// Reads what the line wrote to the pipe until it holds want (or 10 s pass).
std::string ReadUntil(int fd, const std::string& want, std::string text = "") {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text.find(want) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[256];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

TEST(ProgressLine, RedrawsFromTheCounterAndWipesItself) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::atomic<uint64_t> done{0};
  std::string text;
  {
    ProgressLine line(fds[1], done, 20, 10.0, /*force=*/true);
    text = ReadUntil(fds[0], "scan 0 of 20");
    done.store(7);
    text = ReadUntil(fds[0], "scan 7 of 20", text);
    line.Stop();
  }
  ::close(fds[1]);
  text = ReadUntil(fds[0], "\x01", text);  // the rest, up to the end of the pipe
  ::close(fds[0]);
  ASSERT_NE(text.find("\rscan 7 of 20, elapsed "), std::string::npos) << text;
  // The end: a carriage return, blanks over the longest text, a carriage return.
  const size_t wipe = text.rfind('\r', text.size() - 2);
  ASSERT_NE(wipe, std::string::npos);
  EXPECT_EQ(text.back(), '\r');
  EXPECT_EQ(text.substr(wipe + 1, text.size() - wipe - 2).find_first_not_of(' '), std::string::npos);
  EXPECT_GE(text.size() - wipe - 2, std::string("scan 7 of 20, elapsed 0:00, left 0:00").size());
}

TEST(ProgressLine, DrawsNothingWhereNoTerminalIs) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::atomic<uint64_t> done{3};
  { ProgressLine line(fds[1], done, 20, 10.0); }
  ::close(fds[1]);
  char c;
  EXPECT_EQ(::read(fds[0], &c, 1), 0);
  ::close(fds[0]);
}

}  // namespace
