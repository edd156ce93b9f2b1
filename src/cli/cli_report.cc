// Messages, standard streams and stop signals of the scripted commands.

#include "cli/cli_report.h"
#include "board/stop_request.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "files/file_replace.h"

// Each message is formatted whole and written with one call, so that it
// stays one line even beside the progress line's thread.
namespace {

// A message longer than this is cut; a quoted value is already short.
constexpr size_t kMaxMessage = 2048;

void WriteLine(const char* prefix, const char* command, const char* format, va_list args) {
  char text[kMaxMessage];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  // A NUL inside a value would end the text early; vsnprintf's count
  // still holds everything formatted, so that it is shown as ^@ too.
  const size_t shown = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof text - 1);
  std::string line;
  if (command != nullptr) line = std::string("adc786 ") + command + ": " + prefix;
  line += VisibleText(text, shown);
  line += '\n';
  std::fflush(stderr);
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace

std::string VisibleText(const char* text, size_t length) {
  std::string shown;
  shown.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void ReportError(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("", command, format, args);
  va_end(args);
}

void ReportNote(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("", command, format, args);
  va_end(args);
}

void ReportWarning(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("warning: ", command, format, args);
  va_end(args);
}

void ReportStopped(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string stoppedBy = std::string("stopped by ") + StopSignalName(FirstStopSignal()) + " ";
  WriteLine(stoppedBy.c_str(), command, format, args);
  va_end(args);
}

void ReportLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("", nullptr, format, args);
  va_end(args);
}

// What was closed is remembered before /dev/null takes its place: from
// then on a write there succeeds, and only this record tells.
namespace {

bool wasClosed[3] = {false, false, false};

}  // namespace

void ReserveStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    wasClosed[fd] = true;
    // The lowest free number: this one, since those below are open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool StandardStreamWasClosed(int fd) { return fd >= STDIN_FILENO && fd <= STDERR_FILENO && wasClosed[fd]; }

bool CheckStandardOutput(const char* command) {
  if (!StandardStreamWasClosed(STDOUT_FILENO)) return true;
  ReportError(command,
              "standard output is closed, so the results would be lost; give it a file or a "
              "pipe (> results.txt)");
  return false;
}

// The handler only sets lock-free flags, which is all a signal handler may
// touch; without SA_RESTART a blocked write or sleep returns at once with
// EINTR, so the thread that was in it sees the request.
namespace {

std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free flags");

void OnStopSignal(int signal) {
  int none = 0;
  firstSignal.compare_exchange_strong(none, signal);
  signalCount.fetch_add(1);
  RequestStop();
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A hang-up ignored by whoever started the program (nohup) stays
    // ignored: the run is meant to outlive the terminal.
    struct sigaction before {};
    if (signal == SIGHUP && sigaction(SIGHUP, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int FirstStopSignal() { return firstSignal.load(); }

int StopSignals() { return signalCount.load(); }

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "Ctrl+C";
  }
}

// ETIMEDOUT is the stream writer's own: an output that took nothing for as
// long as the program would wait.
std::string WriteFailureAdvice(int error, const std::string& where) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "free some space on the file system of " + where + " (or raise its quota) and try again";
    case EFBIG:
      return "the file has grown beyond what its file system takes; write to another one";
    case EPIPE:
    case ECONNRESET:
      return "the program reading " + where + " went away";
    case ENXIO:
      return "nobody reads " + where + "; start its reader first";
    case ETIMEDOUT:
      return "nothing read " + where + " for " + std::to_string(kWriteStallLimitMs / 1000) +
             " s; read it faster, or write to a file with --output";
    case EIO:
      return "the device of " + where + " failed; check it (dmesg) and try again";
    case EROFS:
      return where + " is on a read-only file system; choose another";
    case EBADF:
      return where + " is closed; give the command somewhere to write";
    default:
      return "check " + where + " and try again";
  }
}
