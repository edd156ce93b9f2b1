// The two command-line words the program answers, as Linux tools do.
#pragma once

// Prints the help or the version for the first --help or --version among
// the arguments and returns true (the program then ends with 0); other
// arguments are ignored.
bool AnswerCommandLine(int argc, char** argv);
