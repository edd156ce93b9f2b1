// The temporary file lives in the target's own folder, so the rename that
// replaces the target never crosses a file system, and takes the target's
// owner, group and mode first; an interrupted save leaves either the old
// file or the new one. Where a rename would change what the name stands
// for, the file is written in place, as a plain open for writing does.
#include "files/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The temporary file of the save under way, for the signal handler.
char g_unfinished[PATH_MAX];
volatile sig_atomic_t g_haveUnfinished = 0;

void NoteUnfinished(const std::string& temporary) {
  if (temporary.size() >= sizeof g_unfinished) return;
  std::memcpy(g_unfinished, temporary.c_str(), temporary.size() + 1);
  g_haveUnfinished = 1;
}

void ForgetUnfinished() { g_haveUnfinished = 0; }

// Up to and including the last slash; empty for a name in the working folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The name a write to path creates when nothing is there yet: path itself,
// or at the end of a chain of links the name the last one gives. Empty when
// something is there or the chain cannot be followed.
std::string NameToCreate(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? name : "";
    if (!S_ISLNK(st.st_mode)) return "";
    char link[PATH_MAX];
    const ssize_t length = ::readlink(name.c_str(), link, sizeof link - 1);
    if (length <= 0) return "";
    link[length] = '\0';
    name = link[0] == '/' ? std::string(link) : FolderOf(name) + link;
  }
  return "";
}

// The mode a file created by a plain open gets: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A hidden temporary file beside target; -1 with errno on failure.
int MakeTemporary(const std::string& target, std::string& temporary) {
  const std::string folder = FolderOf(target);
  temporary = folder + "." + target.substr(folder.size()) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) temporary.clear();
  return fd;
}

void DiscardTemporary(int fd, std::string& temporary) {
  ::close(fd);
  ::unlink(temporary.c_str());
  temporary.clear();
}

// Gives the temporary file the old file's owner, group and mode; false
// when it cannot take all three (another user's file, a group its user is
// not in), which a rename would then change.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  // Changing the owner clears the set-ID bits, so the mode comes after.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return false;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  struct stat now;
  return ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file opened as fd, emptied as a plain open for writing empties it.
SaveStatus WriteInPlace(int fd, const struct stat& st, FileSave& save) {
  save.regular = S_ISREG(st.st_mode);
  if (save.regular) {
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return SaveStatus::kCannotOpen;
    }
  }
  save.fd = fd;
  save.temporary.clear();
  return SaveStatus::kSaved;
}

// Nothing is there yet: the new file is made as a temporary one and renamed
// to its name at the end.
SaveStatus BeginNewFile(const char* path, FileSave& save) {
  const std::string name = NameToCreate(path);
  if (name.empty() || name.back() == '/') return SaveStatus::kCannotOpen;
  const int fd = MakeTemporary(name, save.temporary);
  if (fd < 0) return SaveStatus::kCannotOpen;
  if (::fchmod(fd, NewFileMode()) != 0) {
    DiscardTemporary(fd, save.temporary);
    return SaveStatus::kCannotOpen;
  }
  NoteUnfinished(save.temporary);
  save.fd = fd;
  save.target = name;
  save.regular = true;
  save.inode = 0;
  return SaveStatus::kSaved;
}

// Writes to a pipe raise SIGPIPE once its reader is gone; while this lives,
// that is only the EPIPE the write returns. A SIGPIPE that our writes left
// pending is taken back before the signal is let through again.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    alreadyThere_ = sigismember(&previous_, SIGPIPE) == 1 || sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalHeld() {
    if (!alreadyThere_) {
      const timespec now = {0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool alreadyThere_ = false;
};

}  // namespace

SaveStatus BeginFileSave(const char* path, FileSave& save) {
  save = FileSave{};
  // Non-blocking, so that a pipe without a reader is refused (ENXIO), not
  // waited on; the flag stays on a pipe or device, whose writes are bounded.
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? BeginNewFile(path, save) : SaveStatus::kCannotOpen;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return SaveStatus::kCannotOpen;
  }
  if (!S_ISREG(st.st_mode)) return WriteInPlace(fd, st, save);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return SaveStatus::kCannotOpen;
  }
  if (st.st_nlink > 1) return WriteInPlace(fd, st, save);

  // Through a link, the file it names is the one replaced; should the name
  // no longer lead to the file just opened, that file is written instead.
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) return WriteInPlace(fd, st, save);
  const std::string target = resolved;
  std::free(resolved);
  struct stat there;
  if (::stat(target.c_str(), &there) != 0 || !SameFile(there, st)) return WriteInPlace(fd, st, save);

  std::string temporary;
  const int temporaryFd = MakeTemporary(target, temporary);
  if (temporaryFd < 0) {
    // A folder its user may not write still lets a writable file be saved.
    if (errno == EACCES || errno == EPERM || errno == EROFS) return WriteInPlace(fd, st, save);
    ::close(fd);
    return SaveStatus::kCannotOpen;
  }
  if (!TakeOwnerAndMode(temporaryFd, st)) {
    DiscardTemporary(temporaryFd, temporary);
    return WriteInPlace(fd, st, save);
  }
  ::close(fd);
  NoteUnfinished(temporary);
  save.fd = temporaryFd;
  save.temporary = temporary;
  save.target = target;
  save.regular = true;
  save.device = st.st_dev;
  save.inode = st.st_ino;
  return SaveStatus::kSaved;
}

SaveStatus FinishFileSave(FileSave& save, bool written) {
  bool ok = written;
  // Written in place: a regular file is flushed to disk; a pipe or a
  // device has nothing to flush.
  if (save.temporary.empty()) {
    if (save.regular) ok = ok && ::fsync(save.fd) == 0;
    ok = (::close(save.fd) == 0) && ok;
    save.fd = -1;
    return ok ? SaveStatus::kSaved : SaveStatus::kWriteFailed;
  }
  ok = ok && ::fsync(save.fd) == 0;
  ok = (::close(save.fd) == 0) && ok;
  save.fd = -1;
  if (ok && save.inode != 0) {
    struct stat there;
    ok = ::stat(save.target.c_str(), &there) == 0 && there.st_dev == save.device && there.st_ino == save.inode;
  }
  ok = ok && ::rename(save.temporary.c_str(), save.target.c_str()) == 0;
  if (!ok) ::unlink(save.temporary.c_str());
  ForgetUnfinished();
  save.temporary.clear();
  if (!ok) return SaveStatus::kWriteFailed;
  // The rename itself reaches the disk with the folder's entry.
  const std::string folder = FolderOf(save.target);
  const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return SaveStatus::kSaved;
}

bool WriteFully(int fd, const char* bytes, size_t length, int stallLimitMs) {
  const PipeSignalHeld held;
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      // A pipe or terminal that is full: wait until it takes more, for
      // at most the stall limit.
      pollfd ready = {fd, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, stallLimitMs);
      if (polled == 0 || (polled < 0 && errno != EINTR)) return false;
      continue;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

void RemoveUnfinishedSave() {
  if (!g_haveUnfinished) return;
  g_haveUnfinished = 0;
  ::unlink(g_unfinished);
}
