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
#include <cstdlib>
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

// A write lock on the whole file, held until it is closed. False when it
// cannot be had: lockHolder then names the process that holds it (0 when
// the lock itself failed, errno saying why).
bool LockForTheRun(StreamOutput& out) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(out.fd, F_SETLK, &lock) == 0) return true;
  if (errno != EACCES && errno != EAGAIN) {
    // A file system without locks (some network ones) still takes the run.
    return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
  }
  struct flock holder {};
  holder.l_type = F_WRLCK;
  holder.l_whence = SEEK_SET;
  out.lockHolder = ::fcntl(out.fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK ? holder.l_pid : -1;
  return false;
}

// Once, when a made file is begun: its name reaches the disk with the
// folder's entry. A folder that cannot be synced loses nothing of the rows.
void SyncFolderOf(const StreamOutput& out) {
  const std::string& made = out.madePath.empty() ? out.name : out.madePath;
  const size_t slash = made.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : made.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  out.syncFolder(fd);
  ::close(fd);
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
    fd = ::open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      // A symbolic link to nothing: the file it names is made only when
      // asked, and is then this run's to take away again.
      if (!force) return OpenResult::kExists;
      fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      out.created = fd >= 0;
    }
  }
  if (fd < 0) {
    error = errno;
    return OpenResult::kFailed;
  }
  out.fd = fd;
  if (out.created) {
    char* real = ::realpath(name, nullptr);
    out.madePath = real != nullptr ? real : name;
    std::free(real);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    CloseStreamOutput(out);
    return OpenResult::kFailed;
  }
  Classify(out, st);
  if (out.regular && !out.created && !force) {
    ::close(fd);
    out.fd = -1;
    return OpenResult::kExists;
  }
  if (out.regular && !LockForTheRun(out)) {
    // Another run writes it: whatever this one made in the meantime is
    // that run's file now.
    out.created = false;
    if (out.lockHolder == 0) error = errno;
    ::close(fd);
    out.fd = -1;
    return out.lockHolder != 0 ? OpenResult::kInUse : OpenResult::kFailed;
  }
  if (out.regular && !out.created) {
    out.emptyAtBegin = true;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return OpenResult::kOpened;
}

bool BeginStreamOutput(StreamOutput& out) {
  out.begun = true;
  if (out.created) SyncFolderOf(out);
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
  return out.syncData(out.fd) == 0;
}

bool CloseStreamOutput(StreamOutput& out) {
  if (out.standardOutput || out.fd < 0) return true;
  if (out.created && !out.begun) {
    struct stat there;
    const char* made = out.madePath.c_str();
    if (::lstat(made, &there) == 0 && there.st_dev == out.device && there.st_ino == out.inode) ::unlink(made);
  }
  const bool closed = ::close(out.fd) == 0;
  out.fd = -1;
  return closed;
}
