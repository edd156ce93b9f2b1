// Standard input, output and error kept in their places: a descriptor the
// program was started without gets /dev/null before anything else is
// opened, so that no file opened later (a scan's temporary file, the
// driver's log) takes its number and receives what was meant for it.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, and
// remembers which were. First thing in main.
void ReserveStandardStreams();

// True when descriptor fd (0, 1 or 2) was closed when the program started.
bool StandardStreamWasClosed(int fd);

// For a command whose results go to standard output: false, after the
// command's error line, when it was closed (its results would be lost).
bool CheckStandardOutput(const char* command);
