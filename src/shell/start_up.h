// Start-up on an open console: the settings, then the driver library bound
// and initialised, each failure shown with its reason.
#pragma once

#include "settings/configuration.h"

// True when the driver is ready and the main menu may run; false after a
// driver failure was shown and a key read (the program then ends with 1).
bool StartUp(Configuration& cfg);

// Its first step: the settings read, with the debug notice when the file
// turns driver debugging on, or the message that the file cannot be read
// and a key.
void ReadStartUpSettings(Configuration& cfg);
