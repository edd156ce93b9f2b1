// The board check before polled or scanning mode: the board must have been
// found and calibrated once in this run before a mode starts.
#pragma once

#include "settings/configuration.h"
#include "shell/shell_services.h"

// True when the mode may start. With boardCalibrated false it checks the
// address, looks for the board and calibrates it, and sets boardCalibrated
// on success; a failure is shown and waits for a key. An address that is
// not a board address is refused before any port is touched.
bool EnsureBoard(Configuration& cfg, bool& boardCalibrated, const ShellServices& services = {});
