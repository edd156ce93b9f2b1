// ETIMEDOUT is the stream writer's own: an output that took nothing for as
// long as the program would wait.
#include "cli/write_failure.h"

#include <cerrno>

#include "files/file_replace.h"

// Picks the advice by errno alone. Each text is a clause without a capital or full stop, because
// ReportScanEnd sets it after a semicolon in its own sentence.
std::string WriteFailureAdvice(int error, const std::string& where) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "free some space on the file system of " + where + " (or raise its quota) and try again";
    case EFBIG:
      return "the file has grown beyond what its file system takes; write to another one";
    // A pipe reports a departed reader as EPIPE, a socket possibly as ECONNRESET; the user is told
    // the same for both.
    case EPIPE:
    case ECONNRESET:
      return "the program reading " + where + " went away";
    case ENXIO:
      return "nobody reads " + where + "; start its reader first";
    case ETIMEDOUT:
      // Whole seconds: the division drops any remainder of the limit in milliseconds.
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
