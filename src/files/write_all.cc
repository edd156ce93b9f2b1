// Time is the steady clock's: the stall is how long the output took
// nothing, in real time, whatever the program's other clocks do.
#include "files/write_all.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

constexpr int kPollSliceMs = 100;

uint64_t MillisSince(std::chrono::steady_clock::time_point since) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

WriteEnd WriteAll(int fd, const char* bytes, size_t length, const WriteWaits& waits, size_t& written) {
  written = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  bool waitFirst = waits.waitFirst;
  while (written < length) {
    size_t chunk = length - written;
    if (waitFirst) {
      pollfd ready{fd, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, kPollSliceMs);
      if (polled < 0 && errno != EINTR) return WriteEnd::kFailed;
      if (polled <= 0) {
        if (waits.patience && waits.patience(MillisSince(lastProgress))) return WriteEnd::kStalled;
        continue;
      }
      // A page: what a pipe that shows room takes without blocking.
      chunk = std::min<size_t>(chunk, PIPE_BUF);
    }
    const ssize_t n = ::write(fd, bytes + written, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return WriteEnd::kFailed;
      waitFirst = true;  // a non-blocking output that is full: wait on it
      continue;
    }
    written += static_cast<size_t>(n);
    lastProgress = std::chrono::steady_clock::now();
  }
  return WriteEnd::kWritten;
}
