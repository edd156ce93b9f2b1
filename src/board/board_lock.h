// One program at a time on a board: while a program uses the board at an
// address it holds an exclusive flock on a file named for that address, so
// that a second one is refused at once and told which program holds it.
// The kernel drops the lock with the process, however it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class BoardLockStatus {
  kTaken,        // this program holds the board
  kInUse,        // another program does
  kNoLockFolder  // no folder takes the lock's file
};

// kNoLockFolder is no reason to leave a board that can be reached: the
// program says why with the fix and this, and goes on without the lock.
inline constexpr const char* kWithoutTheLock =
    "going on without it, so nothing keeps another program off the board meanwhile";

// What the lock is for. A real board is one per address on the machine; a
// simulated one is one per process, defined by the working folder's
// nt786sim.cfg, so its lock is named for the folder too: two programs in
// one folder meet, programs in different folders never do.
struct BoardLockScope {
  bool perFolder = false;
  uint64_t folderDevice = 0;
  uint64_t folderInode = 0;
};

// "adc786-560.lock"; "adc786-sim-2049-1234567-560.lock" per folder.
std::string BoardLockFileName(uint32_t address, const BoardLockScope& scope);
// The bound driver's scope: per folder (the working directory) for the
// simulated board, per address for every other driver.
BoardLockScope ThisRunsLockScope();
// Where the lock's file goes: /run/lock, then $XDG_RUNTIME_DIR (when set to
// an absolute path) for a user who may not create files in /run/lock.
std::vector<std::string> BoardLockFolders();

// Removes the files of the locks this process holds, from a handler of a
// signal that ends it: the kernel drops the locks with the process, but a
// file left behind would stay in /run/lock until the machine restarts.
// Safe in a signal handler.
void RemoveHeldLockFiles();

class BoardLock {
 public:
  BoardLock() = default;
  ~BoardLock() { Release(); }
  BoardLock(BoardLock&& other) noexcept;
  BoardLock& operator=(BoardLock&& other) noexcept;
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

  // Takes the lock for the board at address for this run's driver, letting
  // go of one held for another address first; holder names this program in
  // the file ("adc786 read"). Not kTaken: why says what stands in the way,
  // "in use by adc786 scan (process 4242)" or the folders that failed.
  BoardLockStatus Take(uint32_t address, const char* holder, std::string& why);
  // The same in the given folders and scope (tests).
  BoardLockStatus TakeIn(const std::vector<std::string>& folders, const BoardLockScope& scope, uint32_t address,
                         const char* holder, std::string& why);
  // Lets go of the board: its file is removed while the lock still holds,
  // so that no other program is left holding a file that no longer has the
  // name.
  void Release();
  bool Holds(uint32_t address) const { return fd_ >= 0 && address_ == address; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  uint32_t address_ = 0;
  std::string path_;
};
