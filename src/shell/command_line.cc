// --help and --version of the full-screen utility, and the refusal of a
// word that names no command; the scripted commands parse their own.
#include "shell/command_line.h"

#include <cstdio>
#include <cstring>

#ifndef ADC786_VERSION
#define ADC786_VERSION "unknown"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: adc786 [--help | --version]\n"
    "       adc786 probe | read | scan | serve [OPTIONS]   (each has its own --help)\n"
    "\n"
    "Full-screen utility for the Model 786 20-bit A/D converter board: enter\n"
    "the board's I/O base address, watch one input as a millivolt meter, or\n"
    "run timed multi-channel scans and save them as text.\n"
    "\n"
    "Without a terminal, for scripts, pipes and cron:\n"
    "  probe  find the board, calibrate it, print its clock class\n"
    "  read   polled readings of one input, then their noise statistics\n"
    "  scan   one timed sampling run, written as text or csv\n"
    "  serve  the board as a SCPI instrument on a TCP socket, one client at a time\n"
    "Their exit status: 0 done, 1 error, 2 stopped by the board's digital\n"
    "input, 3 the converter stopped answering, 130 stopped by Ctrl+C.\n"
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

bool RefuseUnknownCommand(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return false;
  std::fprintf(stderr,
               "adc786: '%s' is not a command; the commands are probe, read and scan, and "
               "adc786 alone starts the full-screen utility (adc786 --help)\n",
               argv[1]);
  return true;
}
