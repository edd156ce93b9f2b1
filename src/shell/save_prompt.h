// The save prompt at the end of the run: only Y or N ends it.
#pragma once

#include "settings/configuration.h"

// Y or y saves the record (a failed save is not reported), N or n does not.
// False when the keyboard went away before an answer; nothing is saved then.
bool RunSavePrompt(const Configuration& cfg);
