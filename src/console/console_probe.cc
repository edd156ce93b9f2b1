// A small program on the real console for trying the terminal by hand and
// for the terminal tests: it opens the console, shows each key's codes, and
// with an argument ends itself in one of the ways the terminal must survive.
//   console_probe            keys until q; Esc shows a message box
//   console_probe segv|abort|exit|wait|nohup   after "READY": crash,
//       abort, exit without closing, or wait for a signal or the end of the
//       input (nohup: with SIGHUP ignored); a lost input exits with 3
//   console_probe nohup-poll   as nohup, but polls with KeyPressed
//   console_probe show   prints "meter" at (0,5) with the cursor hidden,
//       moves to (30,10), shows the cursor, prints "SHOWN", then waits
//   console_probe longwait|longwait-nohup|longwait-nointr   long waits in
//       turn, each spinning until a stop request, then a key read: row n
//       shows "WAITINGn", "STOPPEDn" and "KEYn=code" (nohup: SIGHUP
//       ignored; nointr: SIGINT ignored)
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <atomic>

#include "console/console.h"
#include "console/long_wait.h"
#include "console/terminal.h"

namespace {

void EndOnLostInput() { std::exit(3); }

std::atomic<bool> stopRequested{false};
void RequestProbeStop() { stopRequested = true; }
void ClearProbeStop() { stopRequested = false; }

// Each on fresh cells, so that every text reaches the terminal whole.
[[noreturn]] void RunLongWaits() {
  SetLongWaitStopHandlers(RequestProbeStop, ClearProbeStop);
  for (int16_t n = 1;; n = static_cast<int16_t>(n % 23 + 1)) {
    {
      const LongWait wait;
      MoveCursor(0, n);
      Print("WAITING%d", n);
      while (!stopRequested) {
      }
    }
    MoveCursor(20, n);
    Print("STOPPED%d", n);
    const int key = ReadKey();
    MoveCursor(40, n);
    Print("KEY%d=%d", n, key);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  const bool polling = std::strcmp(mode, "nohup-poll") == 0;
  const bool longWaits = std::strncmp(mode, "longwait", 8) == 0;
  if (std::strcmp(mode, "nohup") == 0 || polling || std::strcmp(mode, "longwait-nohup") == 0)
    std::signal(SIGHUP, SIG_IGN);
  if (std::strcmp(mode, "longwait-nointr") == 0) std::signal(SIGINT, SIG_IGN);
  int columns = 0, rows = 0;
  const TerminalStatus opened = OpenTerminal(columns, rows);
  if (!SayWhyNotOpened(opened, columns, rows, stdout)) return 1;
  SetInputLostHandler(EndOnLostInput);
  MoveCursor(0, 0);
  Print("READY %dx%d", columns, rows);
  if (std::strcmp(mode, "segv") == 0) std::raise(SIGSEGV);
  if (std::strcmp(mode, "abort") == 0) std::abort();
  if (std::strcmp(mode, "exit") == 0) std::exit(5);
  if (std::strcmp(mode, "show") == 0) {
    HideConsoleCursor();
    MoveCursor(0, 5);
    Print("meter");
    MoveCursor(30, 10);
    ShowConsoleCursor();
    Print("SHOWN");
  }
  if (longWaits) RunLongWaits();
  if (polling) {
    for (;;) {
      if (KeyPressed()) ReadKey();
    }
  }
  if (std::strcmp(mode, "wait") == 0 || std::strcmp(mode, "nohup") == 0 || std::strcmp(mode, "show") == 0) {
    for (;;) ReadKey();
  }
  for (int row = 1;; row = row % 23 + 1) {
    const int first = ReadKey();
    if (first == 'q') break;
    if (first == 27) {
      ShowMessageBox("DEBUG ENABLES",
                     "\nA notice in a box, word-wrapped over a few lines of text "
                     "so that the wrapping shows.\n\nPress Enter.");
      continue;
    }
    MoveCursor(0, static_cast<int16_t>(row));
    if (first == 0 || first == 224) {
      const int second = ReadKey();
      Print("key %3d %3d        ", first, second);
    } else {
      Print("key %3d            ", first);
    }
    if (first == 'l') {
      MoveCursor(0, 24);
      Print("line: ");
      ReadLine();
      MoveCursor(40, 24);
      Print("[%s]", InputBuffer);
    }
  }
  CloseTerminal();
  return 0;
}
