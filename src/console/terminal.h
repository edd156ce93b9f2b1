// The real console: ncurses on the process's terminal, in raw mode on the
// alternate screen, restored on every way out (exit, signals, crashes).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class TerminalStatus {
  kOpened,        // the ncurses backend is installed as the console
  kNotATerminal,  // standard input or output is not a terminal
  kUnknownType,   // a terminal, but TERM names no terminfo entry that can place the cursor
  kTooSmall,      // columns x rows below 80x25; nothing was changed
};

// Opens the terminal and installs it with SetConsoleBackend. columns and
// rows receive the terminal's size (also when it is too small).
TerminalStatus OpenTerminal(int& columns, int& rows);
// The whole terminal, at least 80x25, as cells for a screen that fills it
// (the chart of adc786 watch, drawn with cell_screen.h), with keys read
// from the terminal even when standard input is a pipe; standard output
// must be the terminal. Restored as OpenTerminal's on every way out, by
// CloseTerminal. kNotATerminal also when no terminal can be opened for
// the keys.
TerminalStatus OpenWholeTerminal(int& columns, int& rows);
// The descriptor the open terminal's keys are read from.
int TerminalInputFd();
// For the whole terminal: true once after the terminal changed its size,
// the screen then resized to it.
bool TakeTerminalResize();
// Leaves the alternate screen and restores the terminal's settings.
void CloseTerminal();
// A function the handler of the signals that end the program calls first,
// such as the removal of a save's temporary file; it must be safe in a
// signal handler. One at a time; nullptr for none.
using FatalSignalCleanup = void (*)();
void SetFatalSignalCleanup(FatalSignalCleanup cleanup);
// For a long wait, which reads the keyboard itself: SetAsideKeysReadAhead
// before it starts to read (the keys ncurses has already taken from the
// terminal stay first), KeepKeysTypedAhead with the bytes it read once it
// has stopped. The key reads then take those bytes, decoded as the
// terminal's keys, before anything else the terminal sends.
void SetAsideKeysReadAhead();
void KeepKeysTypedAhead(const char* bytes, size_t length);
// True between a successful OpenTerminal and CloseTerminal (or a signal
// that restored the terminal on its way out).
bool TerminalIsOpen();
// Without a console: "Failed to get a handle to STDOUT!", "\nany key to
// exit" on standard output; then `why`, when given, on standard error in a
// line of its own; then one key (or the end) from standard input. With
// standard output not a terminal but standard input one (adc786 > file,
// adc786 | less), it does not wait: the notice went where no one reads it,
// and the keyboard, with the terminal's modes, belongs to whoever set them
// (a pager reading it too); standard error says why it ended. The
// terminal's modes are changed only while the key is read from a terminal
// that is also the output, and put back after it.
void ReportNoConsoleAndWait(const char* why = nullptr);
// After an OpenTerminal that did not open, what the program says before it
// ends with status 1: the notice without a console, the TERM advice, or
// the size it needs (on out); true, saying nothing, when it opened.
bool SayWhyNotOpened(TerminalStatus status, int width, int height, std::FILE* out);
// For kUnknownType: the one line that names the TERM that could not be
// used and the fix ("TERM=xterm-256color adc786", or the package with the
// entry).
std::string UnknownTerminalAdvice();
