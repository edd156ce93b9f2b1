// The save prompt at the end of the run: only Y or N ends it.
#pragma once

#include "settings/configuration.h"

enum class SaveAnswer {
  kSaved,       // Y, and the file was saved
  kNotSaved,    // N
  kSaveFailed,  // Y, but the file could not be saved: told on screen, a key read
  kInputLost,   // the keyboard went away before an answer (or during the notice)
};

// Y or y saves the record, N or n does not. A save that fails is told on
// screen with its reason ("786ewin.cfg could not be saved: ...") and waits
// for a key; the old file stays as it was. Nothing is saved when the
// keyboard goes away before an answer.
SaveAnswer RunSavePrompt(const Configuration& cfg);
