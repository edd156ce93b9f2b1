// adc786 watch on the terminal: the recording read as it grows (a file
// followed as tail -f does, or a pipe), the chart redrawn at most ten
// times a second and only when something changed, keys answered at once.
#pragma once

#include <string>

#include "recording/line_buffer.h"
#include "watch/watch_view.h"

struct WatchSource {
  int fd = -1;
  bool pipe = false;  // read until its end; a file is followed
  std::string path;   // the file followed (inotify watches it)
  LineBuffer buffer;
};

// Reads what the source holds now into the view, without waiting: for a
// pipe, what it has (its end sets view.inputEnded). False when nothing
// was read.
bool ReadWaiting(WatchSource& source, WatchView& view);

// The screen's loop, on a terminal opened with OpenWholeTerminal; returns
// the exit status once a key leaves (0) or the terminal goes (1).
int RunWatchScreen(WatchSource& source, WatchView& view);
