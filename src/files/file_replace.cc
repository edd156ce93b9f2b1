// The temporary file lives in the target's own folder, so the rename that
// replaces the target never crosses a file system, and takes the target's
// owner, group, mode, ACL and extended attributes first; an interrupted
// save leaves either the old file or the new one. Where a rename would
// change what the name stands for, or is refused, the file is written in
// place, as a plain open for writing does.
#include "files/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "files/file_attributes.h"
#include "files/write_all.h"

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

// A hidden name beside target that nothing holds yet: ".NAME.XXXXXX".
std::string HiddenName(const std::string& target) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    const uint64_t mixed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                           static_cast<uint64_t>(::time(nullptr)) ^ reinterpret_cast<uintptr_t>(&target);
    for (size_t i = 0; i < sizeof random; ++i) random[i] ^= static_cast<unsigned char>(mixed >> (8 * i));
  }
  const std::string folder = FolderOf(target);
  std::string name = folder + "." + target.substr(folder.size()) + ".";
  for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

// A temporary file beside target, made as a plain open makes a file of
// that mode: the umask or the folder's default ACL apply. Where the file
// system allows, it has no name until it is linked in to be renamed, so a
// save cut short even by SIGKILL leaves nothing behind; elsewhere it is a
// hidden file (temporary names it). -1 with errno on failure.
int MakeTemporary(const std::string& target, mode_t mode, std::string& temporary) {
  temporary.clear();
  const std::string folder = FolderOf(target);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) return fd;
  // Without O_TMPFILE in the kernel (EISDIR) or the file system.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = HiddenName(target);
    const int named = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
    if (named >= 0) {
      temporary = std::move(name);
      return named;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Links the unnamed temporary file in under a hidden name, for the rename.
bool NameTemporary(int fd, const std::string& target, std::string& temporary) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = HiddenName(target);
    int linked = ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, AT_EMPTY_PATH serves those who may use it.
    if (linked != 0 && errno == ENOENT) linked = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      temporary = std::move(name);
      NoteUnfinished(temporary);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void DiscardTemporary(int fd, std::string& temporary) {
  ::close(fd);
  if (!temporary.empty()) ::unlink(temporary.c_str());
  ForgetUnfinished();
  temporary.clear();
}

// Gives the temporary file the old file's owner, group, mode, ACL and
// extended attributes; false when it cannot take them all (another user's
// file, a group its user is not in, an attribute this user may not set),
// which a rename would then change.
bool TakeOwnerModeAndAttributes(int fd, int oldFd, const struct stat& old) {
  // Changing the owner clears the set-ID bits, so the mode comes after; and
  // an ACL set after the mode keeps it, where a chmod would change its mask.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return false;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  if (!CopyExtendedAttributes(oldFd, fd)) return false;
  struct stat now;
  return ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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
  save.inPlace = true;
  save.temporary.clear();
  return SaveStatus::kSaved;
}

// Nothing is there yet: the new file is made as a temporary one and renamed
// to its name at the end.
SaveStatus BeginNewFile(const char* path, FileSave& save) {
  const std::string name = NameToCreate(path);
  if (name.empty() || name.back() == '/') return SaveStatus::kCannotOpen;
  const int fd = MakeTemporary(name, 0666, save.temporary);
  if (fd < 0) return SaveStatus::kCannotOpen;
  if (!save.temporary.empty()) NoteUnfinished(save.temporary);
  save.fd = fd;
  save.target = name;
  save.regular = true;
  save.inode = 0;
  return SaveStatus::kSaved;
}

// Where the rename is refused although the folder took the temporary file
// (the target is a mount point, such as a file bind-mounted into a
// container: EBUSY; EXDEV), the target is written in place from it, as a
// plain open for writing would have written it.
bool CopyInPlace(const FileSave& save) {
  const int from = ::open(save.temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  const int to = ::open(save.target.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat st;
  bool ok = to >= 0 && ::fstat(to, &st) == 0 && S_ISREG(st.st_mode) &&
            (save.inode == 0 || (st.st_dev == save.device && st.st_ino == save.inode)) && ::ftruncate(to, 0) == 0;
  std::vector<char> block(1 << 16);
  while (ok) {
    const ssize_t got = ::read(from, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = WriteFully(to, block.data(), static_cast<size_t>(got));
  }
  ok = ok && ::fsync(to) == 0;
  if (to >= 0) ok = ::close(to) == 0 && ok;
  ::close(from);
  return ok;
}

// Writes to a pipe raise SIGPIPE once its reader is gone; while this lives,
// that is only the EPIPE the write returns. A SIGPIPE that our writes left
// pending is taken back before the signal is let through again, and the
// failed write's errno is kept through it, for the caller's message.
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
    const int writeError = errno;
    if (!alreadyThere_) {
      const timespec now = {0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = writeError;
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
  const int temporaryFd = MakeTemporary(target, 0600, temporary);
  if (temporaryFd < 0) {
    // A folder its user may not write still lets a writable file be saved.
    if (errno == EACCES || errno == EPERM || errno == EROFS) return WriteInPlace(fd, st, save);
    ::close(fd);
    return SaveStatus::kCannotOpen;
  }
  if (!temporary.empty()) NoteUnfinished(temporary);
  if (!TakeOwnerModeAndAttributes(temporaryFd, fd, st)) {
    DiscardTemporary(temporaryFd, temporary);
    return WriteInPlace(fd, st, save);
  }
  ::close(fd);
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
  if (save.inPlace) {
    if (save.regular) ok = ok && ::fsync(save.fd) == 0;
    ok = (::close(save.fd) == 0) && ok;
    save.fd = -1;
    return ok ? SaveStatus::kSaved : SaveStatus::kWriteFailed;
  }
  ok = ok && ::fsync(save.fd) == 0;
  if (ok && save.temporary.empty()) ok = NameTemporary(save.fd, save.target, save.temporary);
  ok = (::close(save.fd) == 0) && ok;
  save.fd = -1;
  if (ok && save.inode != 0) {
    struct stat there;
    ok = ::stat(save.target.c_str(), &there) == 0 && there.st_dev == save.device && there.st_ino == save.inode;
  }
  bool renamed = false;
  if (ok) {
    renamed = ::rename(save.temporary.c_str(), save.target.c_str()) == 0;
    if (!renamed) ok = (errno == EBUSY || errno == EXDEV) && CopyInPlace(save);
  }
  if (!renamed && !save.temporary.empty()) ::unlink(save.temporary.c_str());
  ForgetUnfinished();
  save.temporary.clear();
  if (!ok) return SaveStatus::kWriteFailed;
  if (!renamed) return SaveStatus::kSaved;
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
  // A pipe or terminal that is full is waited on for at most the stall
  // limit; the failed write's EAGAIN then stays in errno.
  WriteWaits waits;
  waits.patience = [stallLimitMs](uint64_t stalledMs) {
    return stalledMs >= static_cast<uint64_t>(stallLimitMs);
  };
  size_t written = 0;
  const WriteEnd end = WriteAll(fd, bytes, length, waits, written);
  if (end == WriteEnd::kStalled) errno = EAGAIN;
  return end == WriteEnd::kWritten;
}

void RemoveUnfinishedSave() {
  if (!g_haveUnfinished) return;
  g_haveUnfinished = 0;
  ::unlink(g_unfinished);
}
