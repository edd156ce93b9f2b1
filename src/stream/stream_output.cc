// A pipe, socket or terminal is written only as much as poll says it takes
// at once (a page at most, files/write_all.h): a blocking write to a reader
// that never reads would otherwise hold the writer's thread for good, where
// this way it can give up. A regular file or a device never holds a write
// that long.
#include "stream/stream_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Classify(StreamOutput& out, const struct stat& st) {
  out.regular = S_ISREG(st.st_mode);
  out.mayStall = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(out.fd) == 1);
  out.device = st.st_dev;
  out.inode = st.st_ino;
}

bool IsStandardOutput(const char* name) {
  if (std::strcmp(name, "-") == 0) return true;
  struct stat named, standard;
  return ::stat(name, &named) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 && named.st_dev == standard.st_dev &&
         named.st_ino == standard.st_ino;
}

}  // namespace

StreamOutput StandardOutput() {
  StreamOutput out;
  out.fd = STDOUT_FILENO;
  out.name = "standard output";
  out.standardOutput = true;
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) == 0) Classify(out, st);
  return out;
}

OpenResult OpenStreamOutput(const char* name, bool force, StreamOutput& out, int& error) {
  if (IsStandardOutput(name)) {
    out = StandardOutput();
    return OpenResult::kOpened;
  }
  out = StreamOutput{};
  out.name = name;
  int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  out.created = fd >= 0;
  if (fd < 0 && errno == EEXIST) {
    // Something is there. Non-blocking, so that a pipe without a reader is
    // refused (ENXIO) rather than waited on.
    fd = ::open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC | (force ? O_CREAT : 0), 0666);
  }
  if (fd < 0) {
    error = errno;
    return OpenResult::kFailed;
  }
  out.fd = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    ::close(fd);
    return OpenResult::kFailed;
  }
  Classify(out, st);
  if (out.regular && !out.created) {
    if (!force) {
      ::close(fd);
      out.fd = -1;
      return OpenResult::kExists;
    }
    out.emptyAtBegin = true;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return OpenResult::kOpened;
}

bool BeginStreamOutput(StreamOutput& out) {
  out.begun = true;
  if (!out.emptyAtBegin) return true;
  out.emptyAtBegin = false;
  return ::ftruncate(out.fd, 0) == 0;
}

bool WriteStreamOutput(const StreamOutput& out, const char* bytes, size_t length, const StallPatience& patience,
                       size_t& written) {
  WriteWaits waits;
  waits.waitFirst = out.mayStall;
  waits.patience = patience;
  const WriteEnd end = WriteAll(out.fd, bytes, length, waits, written);
  if (end == WriteEnd::kStalled) errno = ETIMEDOUT;
  return end == WriteEnd::kWritten;
}

bool SyncStreamOutput(const StreamOutput& out) {
  if (!out.regular) return true;
  return ::fdatasync(out.fd) == 0;
}

bool CloseStreamOutput(StreamOutput& out) {
  if (out.standardOutput || out.fd < 0) return true;
  if (out.created && !out.begun) {
    struct stat there;
    if (::stat(out.name.c_str(), &there) == 0 && there.st_dev == out.device && there.st_ino == out.inode)
      ::unlink(out.name.c_str());
  }
  const bool closed = ::close(out.fd) == 0;
  out.fd = -1;
  return closed;
}
