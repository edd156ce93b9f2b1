// How much a print costs on the real console: an ncurses screen on a
// pseudo-terminal whose other side is drained and counted, then the polled
// display's pattern (a move, a 10-character print, a key check) repeated.
//   console_bench [count]    prints bytes and microseconds per print
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "console/console.h"
#include "console/curses_backend.h"

// Measures the console's printing cost in bytes sent and time taken. Curses writes to the slave
// side of a pseudo-terminal while a second thread reads the master side and counts what arrives.
// Three timed loops follow: a changing number, a text whose ten cells all change, and the key
// check alone. The byte count is shared between the threads, so it is sampled only after a pause
// that lets the reader catch up.
int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  int master = -1, slave = -1;
  winsize size = {};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return 1;
  std::atomic<long long> bytes{0};
  std::atomic<bool> done{false};
  // Without a reader the terminal's buffer would fill and the prints would block.
  std::thread drain([&] {
    char buffer[65536];
    while (!done) {
      pollfd fd = {master, POLLIN, 0};
      // The 50 ms limit lets the loop see done even when no more output comes.
      if (poll(&fd, 1, 50) <= 0) continue;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) bytes += n;
    }
  });
  // Each stream gets its own duplicate, since a stream owns the descriptor it is given.
  FILE* out = fdopen(dup(slave), "w");
  FILE* in = fdopen(dup(slave), "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  raw();
  noecho();
  nonl();
  WINDOW* window = newwin(25, 80, 0, 0);
  {
    CursesBackend backend(window, fileno(in));
    SetConsoleBackend(&backend);
    ClearScreen();
    HideConsoleCursor();
    // Lets the output of the screen's start reach the reader, so it stays out of the count that
    // begins at before.
    usleep(200000);
    const long long before = bytes;
    bool pressed = false;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      MoveCursor(20, 10);
      // Curses sends only the cells that differ, so a small step costs few bytes: -1234.5678
      // becomes -1234.5541, three digits changed.
      Print("%10.4f", -1234.5678 + i * 0.0137);
      pressed |= KeyPressed();
    }
    // Taken before the pause below, which must not count as printing time.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    usleep(300000);  // let the drain catch up
    const double us = std::chrono::duration<double, std::micro>(elapsed).count() / count;
    std::printf("prints %d  bytes/print %.2f  us/print (move+print+refresh+KeyPressed) %.2f%s\n", count,
                static_cast<double>(bytes - before) / count, us, pressed ? "  (a key was seen)" : "");
    const long long before2 = bytes;
    const auto start2 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      MoveCursor(20, 11);
      Print("%s", (i & 1) ? "ABCDEFGHIJ" : "abcdefghij");  // all ten cells change
    }
    const auto elapsed2 = std::chrono::steady_clock::now() - start2;
    usleep(300000);
    std::printf("all 10 cells changing: bytes/print %.2f  us/print (move+print+refresh) %.2f\n",
                static_cast<double>(bytes - before2) / count,
                std::chrono::duration<double, std::micro>(elapsed2).count() / count);
    const auto keyStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) pressed |= KeyPressed();
    const double keyUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - keyStart).count() / count;
    std::printf("KeyPressed alone: %.3f us/call\n", keyUs);
    // The backend is destroyed at the end of this block, so the console must let go of it first.
    SetConsoleBackend(nullptr);
  }
  delwin(window);
  endwin();
  delscreen(screen);
  // Set only after endwin, whose closing output still needs a reader.
  done = true;
  drain.join();
  return 0;
}
