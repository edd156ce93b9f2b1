// The drivers' log, nt786lib.log: level 1 lines (start, configuration, errors,
// summary) and level 2 port accesses, with runs of identical reads folded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct DriverLog {
  int fd = -1;
  int level = 0;  // 0: no file, 1: events, 2: every port access
  std::array<char, 64 * 1024> buffer;
  size_t used = 0;
  uint64_t lastFlushUs = 0;
  // The read run being folded: written once, at its first read, when it ends.
  bool runOpen = false;
  uint64_t runUs = 0;
  uint32_t runPort = 0;
  int runValue = 0;  // -1: the read failed
  uint64_t runCount = 0;
};

// Reading a value of -1 means the read call failed.
constexpr int kLogReadFailed = -1;

// Starts the log afresh at path (truncating it) when level is 1 or more.
// False when the file cannot be made, or path is a link or no regular file;
// the log is then off, and LogOpenFailure says why.
bool LogOpen(DriverLog& log, const char* path, int level);
// "cannot write the log PATH: why", right after a failed LogOpen.
std::string LogOpenFailure(const char* path);
// Ends the log: writes what is pending and closes the file.
void LogClose(DriverLog& log);
// A level 1 line (printf-style); the newline is added.
void LogLine(DriverLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A port access, microseconds since DLL_Init: a line at level 2. Consecutive reads of one
// port giving one value become a single line with " xCOUNT" behind it.
void LogRead(DriverLog& log, uint64_t us, uint32_t port, int value);
void LogWrite(DriverLog& log, uint64_t us, uint32_t port, uint32_t value);
// CLOCK_MONOTONIC in nanoseconds: the drivers' time base (vDSO, no system call).
uint64_t MonotonicNs();
// Also called by LogRead and LogWrite at every level. Writes the buffer out
// when it has waited long enough, so that a log being
// watched, or one cut short by a signal, is at most a moment behind.
void LogTick(DriverLog& log, uint64_t us);
// Ends any open read run and writes the buffer to the file.
void LogFlush(DriverLog& log);
