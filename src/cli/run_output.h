// Where a run's lines go: standard output, or the file of -o/--output,
// opened by the same rules for every command that writes a run (no file
// replaced without --force, none written by two runs at once).
#pragma once

#include "cli/shared_options.h"
#include "stream/stream_output.h"

// Opens options.output (unset or "-": standard output) into output; an
// exit status, with the one line that says why on standard error when it
// is not kExitDone.
int OpenRunOutput(const char* command, const SharedValues& options, StreamOutput& output);
