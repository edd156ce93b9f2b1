// The scripted commands (adc786 probe | read | scan | info | serve): parsed here, run on
// the board layer with standard output and standard error only, never the
// full-screen console.
#pragma once

// True when the first argument names one of the commands, so that the
// program runs it instead of the full-screen utility.
bool IsScriptedCommand(int argc, char** argv);

// Parses and runs the command; returns the process's exit status.
int RunScriptedCommand(int argc, char** argv);
