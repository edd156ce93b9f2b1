// The times a recording carries: its start, "2027-01-03T15:25:11.106+00:00"
// (local time with its offset), read back as seconds since the epoch, and
// the local time of day of an instant, for a --from or --to given as one.
#pragma once

#include <cstddef>
#include <string_view>

// False when text is not such a time.
bool ParseRecordingStart(std::string_view text, double& epochSeconds);

// The start's offset from UTC in seconds ("+01:00": 3600); false as above.
bool RecordingStartOffset(std::string_view text, long& offsetSeconds);

// The count decimal digits at text[at...] as a number; false when text is
// shorter or one of them is no digit. Times as the commands take them are
// read with it too.
bool ReadDigits(std::string_view text, size_t at, size_t count, long& value);
