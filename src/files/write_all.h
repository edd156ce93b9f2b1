// The one loop that writes a block to a descriptor until all of it is there:
// the file save's WriteFully and the streamed run's output both write
// through it, each with its own patience for an output that takes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Asked while an output takes nothing, about ten times a second, with the
// milliseconds it has taken nothing: true gives the write up.
using StallPatience = std::function<bool(uint64_t stalledMs)>;

struct WriteWaits {
  // Waits for room before each write and writes a page at most, so that a
  // pipe, socket or terminal opened blocking never holds the writer (a
  // descriptor opened non-blocking is waited on from its first EAGAIN).
  bool waitFirst = false;
  StallPatience patience;  // none: waits as long as it takes
};

enum class WriteEnd {
  kWritten,  // all of it
  kFailed,   // a write or a wait failed: errno says why
  kStalled,  // patience gave up on an output that took nothing
};

// Writes all of bytes to fd, again after EINTR and as a full output takes
// more. written holds how many bytes reached fd whatever the end.
WriteEnd WriteAll(int fd, const char* bytes, size_t length, const WriteWaits& waits, size_t& written);
