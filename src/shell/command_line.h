// The command-line words the full-screen program answers, as Linux tools do.
#pragma once

#include <optional>

// The exit status when the command line is answered here: 0 after the help
// (-h, --help) or the version (--version), 1 after the one-line refusal of
// an argument that is none of them (an unknown option, or a first word that
// names no command, such as a mistyped "scan"), so that a script never
// starts the full-screen utility by mistake. Nothing when there are no
// arguments and the utility is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv);
