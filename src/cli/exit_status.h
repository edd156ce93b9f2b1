// The exit statuses of the scripted commands, the same numbers for every one
// of them, so that a script can tell a finished run from a cut-short one.
#pragma once

enum ExitStatus : int {
  kExitDone = 0,
  kExitError = 1,               // bad option, no board, calibration failed, board in use, ...
  kExitStoppedByInput = 2,      // the board's digital input ended the run (scan)
  kExitConverterStopped = 3,    // the converter stopped delivering results (read, scan)
  kExitConnectionLost = 4,      // the connection to a --remote board's server was lost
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
    "input, 3 the converter stopped answering, 4 the connection to the --remote server lost, 130 stopped "
    "by Ctrl+C, SIGTERM or SIGHUP.";
inline constexpr const char* kServeExitHelp =
    "Exit status: 1 error (bad option, an address it cannot listen on, no board, calibration "
    "failed, the board in use by another program), 130 ended by Ctrl+C, SIGTERM or SIGHUP.";
