// Reads and writes "786ewin.cfg", the 44-line settings file in the working
// directory, to and from the Configuration record and debugLevel.
#pragma once

#include "settings/configuration.h"

inline constexpr const char* kSettingsFileName = "786ewin.cfg";

// False when the file cannot be opened or read, or is no regular file of at
// most 1 MiB; the record then holds the defaults.
// Values the modes must not meet are brought into range as they are read.
// debugNoticeDue is set when the file turned driver debugging on: start-up
// then shows the notice (kDebugNoticeTitle, kDebugNoticeText).
bool ReadSettings(Configuration& cfg, bool& debugNoticeDue);
// The same for a caller that shows no notice.
bool ReadSettings(Configuration& cfg);

inline constexpr const char* kDebugNoticeTitle = "DEBUG ENABLES";
inline constexpr const char* kDebugNoticeText =
    "\nNote that this version of the application looks at the last line in the 786ewin.cfg "
    "for the letter 'x'. If it finds the x, it reads the line that follows and sets DLL "
    "Debugging accordingly.\n\nTo enable debugging, set that value to greater than zero.";

// Saves through the shared file save (file_replace.h): atomically where it
// can, through a link to the file it names; false, with the old file
// untouched, on failure or when its user may not write it.
bool WriteSettings(const Configuration& cfg);
// The same, with the errno of the step that failed in error (0 when none
// was given), for a caller that says why.
bool WriteSettings(const Configuration& cfg, int& error);
