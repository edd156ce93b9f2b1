// What was closed is remembered before /dev/null takes its place: from
// then on a write there succeeds, and only this record tells.
#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/cli_report.h"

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

bool StandardStreamWasClosed(int fd) {
  return fd >= STDIN_FILENO && fd <= STDERR_FILENO && wasClosed[fd];
}

bool CheckStandardOutput(const char* command) {
  if (!StandardStreamWasClosed(STDOUT_FILENO)) return true;
  ReportError(command,
              "standard output is closed, so the results would be lost; give it a file or a "
              "pipe (> results.txt)");
  return false;
}
