// The lock's file holds "PID COMMAND" of the program that holds it, written
// once it holds the lock, for the refusal of the next one. The file is
// opened without O_CREAT first, so that a file another user made in the
// shared /run/lock is opened as it is (fs.protected_regular refuses O_CREAT
// there), and created with O_EXCL only when there is none; O_NOFOLLOW keeps
// a planted link from sending the open elsewhere. O_CLOEXEC: no program
// started later inherits the lock.
#include "board/board_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "board/driver_identity.h"

namespace {

constexpr const char* kSharedLockFolder = "/run/lock";
constexpr size_t kMaxHolderText = 200;
constexpr int kOpenAttempts = 5;
// A holder writes its line just after it takes the lock; a refusal that
// comes in between waits this long for it.
constexpr int kHolderReadTries = 20;
constexpr auto kHolderReadPause = std::chrono::milliseconds(5);

constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Errors that say this folder cannot take a new file: the next one may.
bool FolderRefusesFiles(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == EROFS;
}

// The lock's file opened, created when there is none; -1 with errno.
int OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | kOpenFlags);
    // Another user's file that this one may read, or a file on a folder
    // mounted read-only: flock needs no more.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
    if (fd >= 0) return fd;
    if (errno != ENOENT) return -1;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0644);
    if (fd >= 0) {
      // Readable for every user whatever the umask, so that theirs can lock it too.
      ::fchmod(fd, 0644);
      return fd;
    }
    if (errno != EEXIST) return -1;  // another program made it just now: open that one
  }
  errno = EAGAIN;
  return -1;
}

bool IsSameFile(int fd, const char* path) {
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::lstat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}
bool IsSameFile(int fd, const std::string& path) { return IsSameFile(fd, path.c_str()); }

// The locks held, for RemoveHeldLockFiles: plain arrays that a signal
// handler may read. A slot is taken once its path is complete, and let go
// of before its file is removed.
constexpr int kHeldSlots = 16;
constexpr size_t kHeldPathBytes = 512;
char heldPaths[kHeldSlots][kHeldPathBytes];
volatile sig_atomic_t heldFds[kHeldSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void NoteHeld(int fd, const std::string& path) {
  if (path.size() >= kHeldPathBytes) return;
  for (int slot = 0; slot < kHeldSlots; ++slot) {
    if (heldFds[slot] >= 0) continue;
    std::memcpy(heldPaths[slot], path.c_str(), path.size() + 1);
    heldFds[slot] = fd;
    return;
  }
}

void NoteReleased(int fd) {
  for (int slot = 0; slot < kHeldSlots; ++slot)
    if (heldFds[slot] == fd) heldFds[slot] = -1;
}

bool ProcessExists(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// "in use by adc786 scan (process 4242)", from the holder's line; a line
// that is missing, garbled or names a process that is gone names no one.
std::string HolderOf(int fd) {
  char text[kMaxHolderText + 1];
  ssize_t got = 0;
  for (int tries = 0; tries < kHolderReadTries; ++tries) {
    got = ::pread(fd, text, kMaxHolderText, 0);
    if (got > 0) break;
    std::this_thread::sleep_for(kHolderReadPause);
  }
  if (got <= 0) return "in use by another program";
  text[got] = '\0';
  char* rest = nullptr;
  const long pid = std::strtol(text, &rest, 10);
  if (rest == text || *rest != ' ' || !ProcessExists(pid)) return "in use by another program";
  std::string command;
  for (const char* c = rest + 1; *c != '\0' && *c != '\n' && command.size() < 60; ++c)
    command += *c >= 0x20 && *c < 0x7f ? *c : '?';
  if (command.empty()) command = "a program";
  return "in use by " + command + " (process " + std::to_string(pid) + ")";
}

void WriteHolder(int fd, const char* holder) {
  const std::string line = std::to_string(::getpid()) + " " + holder + "\n";
  if (::ftruncate(fd, 0) != 0) return;  // a file this user may only read keeps its old line
  ssize_t ignored = ::pwrite(fd, line.data(), line.size(), 0);
  (void)ignored;
}

}  // namespace

std::string BoardLockFileName(uint32_t address, const BoardLockScope& scope) {
  if (!scope.perFolder) return "adc786-" + std::to_string(address) + ".lock";
  return "adc786-sim-" + std::to_string(scope.folderDevice) + "-" + std::to_string(scope.folderInode) + "-" +
         std::to_string(address) + ".lock";
}

BoardLockScope ThisRunsLockScope() {
  BoardLockScope scope;
  if (BoundDriverKind() != DriverKind::kSim) return scope;
  struct stat folder;
  if (::stat(".", &folder) != 0) return scope;
  scope.perFolder = true;
  scope.folderDevice = static_cast<uint64_t>(folder.st_dev);
  scope.folderInode = static_cast<uint64_t>(folder.st_ino);
  return scope;
}

std::vector<std::string> BoardLockFolders() {
  std::vector<std::string> folders{kSharedLockFolder};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') folders.push_back(runtime);
  return folders;
}

BoardLock::BoardLock(BoardLock&& other) noexcept
    : fd_(other.fd_), address_(other.address_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

BoardLock& BoardLock::operator=(BoardLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    address_ = other.address_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

BoardLockStatus BoardLock::Take(uint32_t address, const char* holder, std::string& why) {
  if (Holds(address)) return BoardLockStatus::kTaken;
  const std::vector<std::string> folders = BoardLockFolders();
  const BoardLockStatus status = TakeIn(folders, ThisRunsLockScope(), address, holder, why);
  if (status == BoardLockStatus::kNoLockFolder && folders.size() == 1)
    why += "; set XDG_RUNTIME_DIR to a folder of your own for it";
  return status;
}

BoardLockStatus BoardLock::TakeIn(const std::vector<std::string>& folders, const BoardLockScope& scope,
                                  uint32_t address, const char* holder, std::string& why) {
  if (Holds(address)) return BoardLockStatus::kTaken;
  Release();
  const std::string name = BoardLockFileName(address, scope);
  std::string failures;
  for (const std::string& folder : folders) {
    const std::string path = folder + "/" + name;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
      const int fd = OpenLockFile(path);
      if (fd < 0) {
        const int error = errno;
        // A file that is there but cannot be opened is no reason to go
        // elsewhere: a lock in another folder would shut no one out.
        struct stat existing;
        const bool there = ::lstat(path.c_str(), &existing) == 0;
        if (there || !FolderRefusesFiles(error)) {
          why = "cannot take the board's lock: " + path + ": " + std::strerror(error);
          return BoardLockStatus::kNoLockFolder;
        }
        failures += (failures.empty() ? "" : "; ") + folder + ": " + std::strerror(error);
        break;
      }
      struct stat info;
      if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "cannot take the board's lock: " + path + " is not a regular file";
        return BoardLockStatus::kNoLockFolder;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
          why = HolderOf(fd);
          ::close(fd);
          return BoardLockStatus::kInUse;
        }
        ::close(fd);
        why = "cannot take the board's lock: " + path + ": " + std::strerror(error);
        return BoardLockStatus::kNoLockFolder;
      }
      // The holder before may have removed the file between the open and
      // the lock: a lock on a file without its name shuts no one out.
      if (!IsSameFile(fd, path)) {
        ::close(fd);
        continue;
      }
      WriteHolder(fd, holder);
      NoteHeld(fd, path);
      fd_ = fd;
      address_ = address;
      path_ = path;
      return BoardLockStatus::kTaken;
    }
  }
  why = "cannot take the board's lock: " + (failures.empty() ? std::string("no folder for it") : failures);
  return BoardLockStatus::kNoLockFolder;
}

void RemoveHeldLockFiles() {
  for (int slot = 0; slot < kHeldSlots; ++slot) {
    const int fd = heldFds[slot];
    if (fd >= 0 && IsSameFile(fd, heldPaths[slot])) ::unlink(heldPaths[slot]);
  }
}

void BoardLock::Release() {
  if (fd_ < 0) return;
  // The name goes before the note of it: a signal that ends the program
  // between the two then finds the file gone, not a lock it no longer knows.
  if (IsSameFile(fd_, path_)) ::unlink(path_.c_str());  // may fail in a shared folder: then it stays
  NoteReleased(fd_);
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}
