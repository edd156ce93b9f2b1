// Nothing runs while nothing comes: poll() waits on the keyboard and on the
// pipe, or on inotify's word that the file grew. Input is read at most once
// a frame (a tenth of a second), so that a run of 1000 scans a second wakes
// watch ten times a second, not a thousand.
#include "watch/watch_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "chart/dot_canvas.h"
#include "console/cell_screen.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "watch/watch_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::milliseconds(100);
constexpr int kCtrlC = 3;

void Draw(const WatchView& view, DotStyle style) {
  BlankCells();
  for (const CellText& cell : DrawWatchScreen(view, CellColumns(), CellRows(), style))
    PutCells(cell.column, cell.row, cell.text, cell.colour, cell.bold);
  ShowCells();
}

// Done reading: the run's end line came, the pipe closed, or a line that is
// no recording's stopped it.
bool ReadingDone(const WatchView& view) { return RunEnded(view) || view.inputEnded || !view.problem.empty(); }

// The keys that leave: q, Esc and Ctrl+C always; once the run is over
// (nothing more will come), any key but s.
bool Leaves(int key, const WatchView& view) {
  if (key == 'q' || key == 'Q' || key == kEscapeKey || key == kCtrlC) return true;
  return ReadingDone(view) && key != 's' && key != 'S';
}

}  // namespace

bool ReadWaiting(WatchSource& source, WatchView& view) {
  bool read = false;
  // A file made shorter than what was read of it was written afresh (a new
  // run with --force): what is drawn is no longer what it holds.
  struct stat info {};
  const off_t at = source.pipe ? 0 : lseek(source.fd, 0, SEEK_CUR);
  if (!source.pipe && fstat(source.fd, &info) == 0 && at > 0 && info.st_size < at) {
    view.problem =
        "the file was cut to " + std::to_string(info.st_size) + " bytes while it was followed; watch it again";
    return true;
  }
  for (;;) {
    if (ReadingDone(view)) return read;
    const long got = source.buffer.ReadFrom(source.fd);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) view.inputEnded = true;
      return read;
    }
    std::string_view line;
    while (source.buffer.NextLine(line))
      if (!TakeLine(view, line)) break;
    if (got == 0) {
      // The end of a pipe is the end of the run's output; a file's end is
      // only where its writer has got to.
      if (source.pipe) view.inputEnded = true;
      return read;
    }
    read = true;
  }
}

int RunWatchScreen(WatchSource& source, WatchView& view) {
  const DotStyle style = TerminalTakesUtf8() ? DotStyle::kBraille : DotStyle::kPlain;
  int watch = -1;
  if (!source.pipe) {
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && inotify_add_watch(watch, source.path.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
      close(watch);
      watch = -1;
    }
  } else {
    fcntl(source.fd, F_SETFL, fcntl(source.fd, F_GETFL) | O_NONBLOCK);
  }
  bool pending = true;  // the input may hold more than was read before the screen
  bool dirty = true;
  Clock::time_point drawn = Clock::now() - kFrame;
  int status = 0;
  for (;;) {
    const Clock::time_point now = Clock::now();
    const bool due = now - drawn >= kFrame;
    if (due && pending) {
      if (ReadWaiting(source, view)) dirty = true;
      if (ReadingDone(view)) dirty = true;
      pending = false;
    }
    if (due && dirty) {
      Draw(view, style);
      drawn = now;
      dirty = false;
    }
    pollfd fds[2] = {{TerminalInputFd(), POLLIN, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (!pending && !ReadingDone(view)) {
      // Without inotify a file is looked at once a frame.
      fds[1].fd = source.pipe ? source.fd : watch;
      if (fds[1].fd >= 0) count = 2;
    }
    int timeout = -1;
    if (pending || dirty || (!source.pipe && watch < 0 && !ReadingDone(view))) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drawn + kFrame - Clock::now());
      timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      if (!source.pipe && watch < 0) pending = true;
    }
    const int ready = poll(fds, count, timeout);
    if (ready < 0 && errno != EINTR) {
      status = 1;
      break;
    }
    if (count == 2 && ready > 0 && fds[1].revents != 0) {
      if (!source.pipe) {
        char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
      }
      pending = true;
    }
    // Keys, and after a signal the resize that ncurses noted.
    bool leave = false, lost = false;
    int key = 0;
    for (;;) {
      const CellKey got = ReadCellKey(key);
      if (got == CellKey::kNone) break;
      if (got == CellKey::kLost) {
        lost = true;
        break;
      }
      if (got == CellKey::kResize) {
        dirty = true;
        drawn = Clock::now() - kFrame;  // a resize redraws at once
        continue;
      }
      if (key == 's' || key == 'S') {
        view.commonScale = !view.commonScale;
        dirty = true;
        drawn = Clock::now() - kFrame;
      }
      if (Leaves(key, view)) {
        leave = true;
        break;
      }
    }
    if (lost) {
      status = 1;
      break;
    }
    if (leave) break;
  }
  if (watch >= 0) close(watch);
  return status;
}
