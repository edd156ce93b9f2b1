// Where a streamed run's text goes: standard output itself, or a file
// written at its own name while the run goes on. How it is opened (no
// existing file replaced unless asked, none touched before the first scan,
// none written by two runs at once), written (a pipe or terminal waited on
// only as long as the caller allows), forced to the disk, and closed (a file
// made for a run that never began is taken away again).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "files/write_all.h"

struct StreamOutput {
  int fd = -1;
  std::string name;             // as messages name it: the file's name, or "standard output"
  bool standardOutput = false;  // fd 1 itself, never closed here
  bool mayStall = false;        // a pipe, socket or terminal: written as it takes more
  bool regular = false;         // a regular file: forced to the disk as it is written
  bool emptyAtBegin = false;    // a file that was there: emptied only at the first scan
  bool created = false;         // made by this run
  std::string madePath;         // where: the name, or the target of the link it named
  dev_t device = 0;             // the file opened, so that only it is ever removed
  ino_t inode = 0;
  bool begun = false;    // BeginStreamOutput was called
  pid_t lockHolder = 0;  // kInUse: the process whose run writes the file
  // How a file's data and a new file's folder are forced to the disk; a test
  // may put counting ones in their place.
  int (*syncData)(int fd) = ::fdatasync;
  int (*syncFolder)(int fd) = ::fsync;
};

enum class OpenResult { kOpened, kExists, kInUse, kFailed };

// Standard output as an output.
StreamOutput StandardOutput();

// "-", and any name that leads to this program's own standard output
// (/dev/stdout, the file the shell appends it to), give standard output
// itself, so that the shell's append (>>) is kept. Otherwise a name where
// nothing is yet is created, the check and the creation one step (O_EXCL),
// so that no file that appears meanwhile is replaced. An existing regular
// file (or a symbolic link to nothing) is kExists unless force, and is then
// opened as it is, to be emptied at the first scan (or made through the
// link). A regular file is locked for the run (an fcntl write lock): one
// that another run writes is kInUse, with that run's process in lockHolder.
// A pipe or device is opened as it is (a pipe without a reader is refused at
// once). kFailed: error holds the errno.
OpenResult OpenStreamOutput(const char* name, bool force, StreamOutput& out, int& error);

// At the first scan: a file that was there is emptied now, and the folder
// of one this run made is forced to the disk, so that a power cut keeps the
// file's name with its rows. False with errno.
bool BeginStreamOutput(StreamOutput& out);

// StallPatience (files/write_all.h): asked while the output takes nothing.
// Writes all of bytes: a regular file or a device at once, a pipe, socket or
// terminal as it takes more. False with errno (ETIMEDOUT when patience gave
// up); written holds how many bytes reached it either way.
bool WriteStreamOutput(const StreamOutput& out, const char* bytes, size_t length, const StallPatience& patience,
                       size_t& written);

// Forces a regular file's data to the disk (fdatasync); true for the rest.
bool SyncStreamOutput(const StreamOutput& out);

// Closes a file (standard output stays open). A file this run created and
// never began is removed, if its name still leads to it. False with errno
// when closing reports a write that failed.
bool CloseStreamOutput(StreamOutput& out);
