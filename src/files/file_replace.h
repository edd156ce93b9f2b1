// Saving a file as opening it for writing would, without ever leaving half
// of one: the settings file and the scan export both save through here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

enum class SaveStatus {
  kSaved,
  kCannotOpen,   // the file cannot be opened for writing (no folder, no permission, a folder)
  kWriteFailed,  // writing failed part way; a replaced file is untouched
};

// A save under way. Most files are written to a temporary file in their own
// folder that is renamed over them, with the old file's owner, group, mode,
// ACL and extended attributes; where the file system allows, that file has
// no name until the save ends, so a save cut short by any means leaves
// nothing behind. A new file is made as a plain create makes it (the umask
// or the folder's default ACL). A file is written in place instead, as a
// plain open for writing would, when that rename would change what the name
// stands for: a pipe or device (never replaced by a regular file), a file
// with more than one hard link, a file whose owner, group, mode or
// attributes the temporary file cannot take, or a file in a folder where no
// temporary file can be made; and also when the rename is refused (a file
// bind-mounted over its name).
struct FileSave {
  int fd = -1;            // what the caller writes to
  bool inPlace = false;   // fd is the file itself
  std::string temporary;  // the temporary file's name; empty while it has none
  std::string target;     // the file a temporary file is renamed over
  bool regular = true;    // a regular file, flushed to disk at the end
  dev_t device = 0;       // the file opened, so that a file swapped in
  ino_t inode = 0;        //   meanwhile is never replaced
};

// Opens what a write to path would reach, following links as an open does:
// a link to a file not yet made creates the link's target. kSaved: ready to
// be written. A pipe nobody reads is refused at once, not waited on.
SaveStatus BeginFileSave(const char* path, FileSave& save);
// Ends the save: with written, flushes it to disk and renames the temporary
// file over the target; without, or on failure, removes the temporary file
// and leaves the old file as it was (a file written in place keeps what
// was written).
SaveStatus FinishFileSave(FileSave& save, bool written);

// Writes all of bytes to fd; false on any failure. A pipe whose reader has
// gone is a failed write (EPIPE), never a SIGPIPE; a pipe or terminal that
// takes nothing for stallLimitMs is a failed write too, so a reader that
// never reads cannot hold the program.
inline constexpr int kWriteStallLimitMs = 5000;
bool WriteFully(int fd, const char* bytes, size_t length, int stallLimitMs = kWriteStallLimitMs);

// Removes the temporary file of a save under way, if any. Safe in a signal
// handler: the program has the handlers of the signals that end it call
// it (the terminal's, the scripted commands' second Ctrl+C), so that a
// save cut short leaves no temporary file behind.
void RemoveUnfinishedSave();
