// Everything is formatted into one fixed buffer and written out when it fills
// or has waited a quarter second: a port call that logs makes no system call.
#include "common/driver_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kFlushIntervalUs = 250000;
constexpr size_t kLongestLine = 512;

void WriteOut(DriverLog& log) {
  size_t done = 0;
  while (done < log.used) {
    ssize_t n = write(log.fd, log.buffer.data() + done, log.used - done);
    if (n <= 0) break;  // a full disk loses log text, never the program's run
    done += static_cast<size_t>(n);
  }
  log.used = 0;
}

// Room for one more line of up to kLongestLine characters.
char* Room(DriverLog& log) {
  if (log.buffer.size() - log.used < kLongestLine) WriteOut(log);
  return log.buffer.data() + log.used;
}

void Append(DriverLog& log, int written) {
  if (written <= 0) return;
  size_t n = static_cast<size_t>(written);
  log.used += n < kLongestLine ? n : kLongestLine - 1;
}

void EndRun(DriverLog& log) {
  if (!log.runOpen) return;
  log.runOpen = false;
  char* at = Room(log);
  int n;
  if (log.runValue == kLogReadFailed)
    n = snprintf(at, kLongestLine, "%llu R %u failed", (unsigned long long)log.runUs, log.runPort);
  else
    n = snprintf(at, kLongestLine, "%llu R %u %d", (unsigned long long)log.runUs, log.runPort, log.runValue);
  if (n > 0 && log.runCount > 1)
    n += snprintf(at + n, kLongestLine - n, " x%llu", (unsigned long long)log.runCount);
  if (n > 0 && static_cast<size_t>(n) < kLongestLine - 1) at[n++] = '\n';
  Append(log, n);
}

}  // namespace

bool LogOpen(DriverLog& log, const char* path, int level) {
  LogClose(log);
  if (level <= 0) return true;
  // No link is followed: a program run as root in a folder others may write
  // would otherwise truncate whatever file a planted link names. O_NONBLOCK
  // keeps a FIFO of that name from holding DLL_Init; anything but a regular
  // file is refused.
  log.fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (log.fd < 0) return false;
  struct stat info = {};
  const bool regular = fstat(log.fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular || ftruncate(log.fd, 0) != 0) {
    const int err = regular ? errno : EINVAL;
    close(log.fd);
    log.fd = -1;
    errno = err;
    return false;
  }
  log.level = level > 2 ? 2 : level;
  log.used = 0;
  log.lastFlushUs = 0;
  return true;
}

void LogClose(DriverLog& log) {
  if (log.fd < 0) return;
  LogFlush(log);
  close(log.fd);
  log.fd = -1;
  log.level = 0;
}

void LogLine(DriverLog& log, const char* format, ...) {
  if (log.level < 1) return;
  EndRun(log);
  char* at = Room(log);
  va_list args;
  va_start(args, format);
  int n = vsnprintf(at, kLongestLine - 1, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) > kLongestLine - 2) n = kLongestLine - 2;
  at[n++] = '\n';
  Append(log, n);
}

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void LogRead(DriverLog& log, uint64_t us, uint32_t port, int value) {
  if (log.level < 2) return LogTick(log, us);
  if (log.runOpen && log.runPort == port && log.runValue == value) {
    ++log.runCount;
    return;
  }
  EndRun(log);
  log.runOpen = true;
  log.runUs = us;
  log.runPort = port;
  log.runValue = value;
  log.runCount = 1;
  LogTick(log, us);
}

void LogWrite(DriverLog& log, uint64_t us, uint32_t port, uint32_t value) {
  if (log.level < 2) return LogTick(log, us);
  EndRun(log);
  Append(log, snprintf(Room(log), kLongestLine, "%llu W %u %u\n", (unsigned long long)us, port, value));
  LogTick(log, us);
}

void LogTick(DriverLog& log, uint64_t us) {
  if (log.fd < 0 || us - log.lastFlushUs < kFlushIntervalUs) return;
  log.lastFlushUs = us;
  if (log.used > 0) WriteOut(log);
}

void LogFlush(DriverLog& log) {
  if (log.fd < 0) return;
  EndRun(log);
  WriteOut(log);
}

std::string LogOpenFailure(const char* path) {
  const int err = errno;
  std::string why = std::string("cannot write the log ") + path + ": ";
  struct stat info;
  if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode))
    return why + "it is a symbolic link, and the log follows no links";
  if (lstat(path, &info) == 0 && !S_ISREG(info.st_mode)) return why + "it is not a regular file";
  return why + strerror(err);
}
