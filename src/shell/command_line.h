// The command-line words the full-screen program answers, as Linux tools do.
#pragma once

// Prints the help or the version for the first --help or --version among
// the arguments and returns true (the program then ends with 0); other
// arguments are ignored.
bool AnswerCommandLine(int argc, char** argv);

// A first argument that is no option and no command (a mistyped "scan")
// gets a one-line error on standard error and true: the program then ends
// with 1 instead of starting the full-screen utility in a script.
bool RefuseUnknownCommand(int argc, char** argv);
