// --help and --version; everything the program does is set in its files.
#include "shell/command_line.h"

#include <cstdio>
#include <cstring>

#ifndef ADC786_VERSION
#define ADC786_VERSION "unknown"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: adc786 [--help | --version]\n"
    "\n"
    "Full-screen utility for the Model 786 20-bit A/D converter board: enter\n"
    "the board's I/O base address, watch one input as a millivolt meter, or\n"
    "run timed multi-channel scans and save them as text.\n"
    "\n"
    "The terminal must be at least 80x25. Settings are read from and saved to\n"
    "786ewin.cfg in the working directory; the simulated board reads\n"
    "nt786sim.cfg there. Every typed value starts with one key that is not\n"
    "part of it: press Space, then type the value and Enter.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

bool AnswerCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("adc786 %s\n", ADC786_VERSION);
      return true;
    }
  }
  return false;
}
