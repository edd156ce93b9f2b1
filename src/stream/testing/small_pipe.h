// A reader that has stopped reading, for the stream tests: a pipe that takes
// only 4096 bytes, its writing end a stream output that may stall.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "stream/stream_output.h"

struct SmallPipe {
  int fds[2] = {-1, -1};  // the tests close each end when their case needs it
  StreamOutput out;

  // False where the pipe cannot be made or shrunk.
  bool Open() {
    if (::pipe(fds) != 0 || ::fcntl(fds[1], F_SETPIPE_SZ, 4096) < 0) return false;
    out.fd = fds[1];
    out.mayStall = true;
    return true;
  }
};
