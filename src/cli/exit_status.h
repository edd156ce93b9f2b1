// The exit statuses of the scripted commands, the same for every one of
// them, so that a script can tell a finished run from a cut-short one.
#pragma once

enum ExitStatus : int {
  kExitDone = 0,
  kExitError = 1,               // bad option, no board, calibration failed, file not writable
  kExitStoppedByInput = 2,      // the board's digital input ended the run
  kExitConverterStopped = 3,    // the converter stopped delivering results
  kExitStoppedByRequest = 130,  // Ctrl+C, SIGTERM or SIGHUP
};

// The lines every command's --help ends with.
inline constexpr const char* kExitStatusHelp =
    "Exit status: 0 done, 1 error (bad option, no board, calibration failed,\n"
    "file not writable), 2 stopped by the board's digital input, 3 the\n"
    "converter stopped answering, 130 stopped by Ctrl+C, SIGTERM or SIGHUP.";
