// The address dialog of main-menu key 1: the board's base port is typed,
// checked, looked for and calibrated.
#pragma once

#include <cstdint>

#include "board/converter.h"  // IsValidAdcAddress
#include "settings/configuration.h"
#include "shell/shell_services.h"

// Repeats the prompt until an address is valid, found and calibrated
// (true), or the user gives up with Esc or calibration fails (false). The
// typed number is kept in adcAddress even when it is rejected.
bool EnterAdcAddress(Configuration& cfg, const ShellServices& services = {});
