// adc786: opens the terminal, starts up, runs the main menu until Esc and
// offers to save. Exit status 0 after the save prompt, 1 after a failed
// save, without a terminal, after a driver start-up failure, a too small
// terminal or a lost keyboard. "adc786 probe | read | scan | info" runs a scripted
// command instead, which never opens the terminal.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "board/board_lock.h"
#include "board/stop_request.h"
#include "cli/cli.h"
#include "cli/cli_report.h"
#include "console/console.h"
#include "console/long_wait.h"
#include "console/terminal.h"
#include "files/file_replace.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/save_prompt.h"
#include "shell/start_up.h"
#include "watch/watch_command.h"

namespace {

// On the way out through a signal: no temporary file of a save, and no
// file of the board's lock, stays behind.
void CleanUpOnFatalSignal() {
  RemoveUnfinishedSave();
  RemoveHeldLockFiles();
}

// Closing the terminal takes its signal handlers away, and a hang-up that
// comes then ends the program at once: so the lock's file goes first, and
// the program, which is done with the board, leaves none behind.
void EndFullScreen() {
  RemoveHeldLockFiles();
  CloseTerminal();
}

// The terminal went away: nothing is saved and no key loop may spin.
void EndOnInputLost() {
  EndFullScreen();
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard descriptor gets
  // /dev/null, so that no file takes its number.
  ReserveStandardStreams();
  // watch draws on the terminal, so its room is one cli/ does not link.
  AddCommandRow(WatchCommandRow());
  if (IsScriptedCommand(argc, argv)) return RunScriptedCommand(argc, argv);
  if (const std::optional<int> status = AnswerCommandLine(argc, argv)) return *status;

  // A save cut short by a signal that ends the program leaves no temporary
  // file behind, nor does the board's lock.
  SetFatalSignalCleanup(CleanUpOnFatalSignal);
  int columns = 0, rows = 0;
  const TerminalStatus opened = OpenTerminal(columns, rows);
  if (!SayWhyNotOpened(opened, columns, rows, stderr)) return 1;
  SetInputLostHandler(EndOnInputLost);
  // Ctrl+C or a lost terminal in the board search, a calibration or a
  // sampling run ends that wait through its own way out.
  SetLongWaitStopHandlers(RequestStop, ClearStopRequest);
  // The settings file and every number on screen use the C locale's point.
  std::setlocale(LC_NUMERIC, "C");

  // The record, the statistics, the calibration flag and the scan buffer
  // live here for the whole run.
  ShellState state;
  if (!StartUp(state.cfg)) {
    EndFullScreen();
    return 1;
  }
  if (RunMainMenu(state) == MenuExit::kInputLost) {
    EndFullScreen();
    return 1;
  }
  const SaveAnswer saved = RunSavePrompt(state.cfg);
  EndFullScreen();
  return saved == SaveAnswer::kSaved || saved == SaveAnswer::kNotSaved ? 0 : 1;
}
