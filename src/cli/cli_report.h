// What every scripted command tells and how it ends: its exit statuses, its
// one-line messages on standard error, the standard streams kept in their
// places, the stop signals, and the advice for a failed write.
#pragma once

#include <cstddef>
#include <string>

// The exit statuses of the scripted commands, the same numbers for every one
// of them, so that a script can tell a finished run from a cut-short one.
enum ExitStatus : int {
  kExitDone = 0,
  kExitError = 1,               // bad option, no board, calibration failed, board in use, ...
  kExitStoppedByInput = 2,      // the board's digital input ended the run (scan)
  kExitConverterStopped = 3,    // the converter stopped delivering results (read, scan)
  kExitConnectionLost = 4,      // the connection to a --remote board's server was lost
  kExitLateScan = 5,            // a scan was late, and --strict-timing ends the run there (scan)
  kExitStoppedByRequest = 130,  // Ctrl+C, SIGTERM or SIGHUP
};

// The line each command's --help ends with: only the reasons it can end with.
inline constexpr const char* kProbeExitHelp =
    "Exit status: 0 a board found and calibrated, 1 error (bad option, no board, calibration failed, "
    "the board in use by another program, standard output closed), 4 the connection to the --remote "
    "server lost, 130 stopped by Ctrl+C, SIGTERM or SIGHUP.";
inline constexpr const char* kInfoExitHelp =
    "Exit status: 0 the board described, 1 error (bad option, no board, calibration failed, "
    "the board in use by another program, standard output closed), 4 the connection to the --remote "
    "server lost, 130 stopped by Ctrl+C, SIGTERM or SIGHUP.";
inline constexpr const char* kReadExitHelp =
    "Exit status: 0 done (also when the reader of the output went away), 1 error (bad option, no board, "
    "calibration failed, the board in use by another program, output not writable), 3 the converter "
    "stopped answering, 4 the connection to the --remote server lost, 130 stopped by Ctrl+C, SIGTERM or "
    "SIGHUP.";
inline constexpr const char* kScanExitHelp =
    "Exit status: 0 done, 1 error (bad option, no board, calibration failed, the board in use by "
    "another program, output not writable or not kept up with), 2 stopped by the board's digital "
    "input, 3 the converter stopped answering, 4 the connection to the --remote server lost, 5 a scan was "
    "late (--strict-timing), 130 stopped by Ctrl+C, SIGTERM or SIGHUP.";
inline constexpr const char* kServeExitHelp =
    "Exit status: 1 error (bad option, an address it cannot listen on, no board, calibration "
    "failed, the board in use by another program), 130 ended by Ctrl+C, SIGTERM or SIGHUP.";

// The one-line messages of the scripted commands on standard error:
// "adc786 <command>: <what happened>; <what to do>".
void ReportError(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));
// What a command is about to do: "adc786 <command>: <text>".
void ReportNote(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportWarning(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A command ended by a stop signal: "adc786 <command>: stopped by SIGTERM
// <when>" (or Ctrl+C, SIGHUP), so that a stop never ends a command silently.
void ReportStopped(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A line of its own on standard error (a summary, the statistics).
void ReportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// text with every control character shown as the terminal screen shows
// it, in caret notation ("^[" for Esc, "^@" for NUL, "^?" for DEL): a text
// quoted from a file or a command line can then neither move the cursor,
// retitle the window nor cut its message short. Every message above goes
// through it.
std::string VisibleText(const char* text, size_t length);
inline std::string VisibleText(const std::string& text) { return VisibleText(text.data(), text.size()); }

// Standard input, output and error kept in their places: a descriptor the
// program was started without gets /dev/null before anything else is
// opened, so that no file opened later (a scan's temporary file, the
// driver's log) takes its number and receives what was meant for it.
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, and
// remembers which were. First thing in main.
void ReserveStandardStreams();

// True when descriptor fd (0, 1 or 2) was closed when the program started.
bool StandardStreamWasClosed(int fd);

// For a command whose results go to standard output: false, after the
// command's error line, when it was closed (its results would be lost).
bool CheckStandardOutput(const char* command);

// Ctrl+C (SIGINT), SIGTERM and SIGHUP (a closed terminal or ssh connection;
// unless it is ignored, as under nohup) become a stop request to the board
// layer, so that a search, a calibration
// or a run ends through its own way out and keeps what it took. A repeated
// signal never ends the program: GNU timeout sends SIGTERM twice, and the
// run must still write its scans and read its statistics. It only lets a
// write that has made no progress for a while be given up (StopSignals()).
void InstallStopSignals();

// The stop signal that came first (0: none yet), how many have come, and
// the first one's name as the messages give it: "Ctrl+C", "SIGTERM",
// "SIGHUP".
int FirstStopSignal();
int StopSignals();
const char* StopSignalName(int signal);

// What the scripted commands say when a write of their results fails: the
// failed write's own error, and advice that fits it (a reader that went
// away is not a full disk).
// "check the free space on its file system", "its reader went away", ...
// for errno `error` of a write to `where` (a file name or "standard
// output").
std::string WriteFailureAdvice(int error, const std::string& where);
