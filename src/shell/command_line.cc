// -h, --help and --version of the full-screen utility, and the refusal of
// anything else; the scripted commands parse their own.
#include "shell/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "cli/cli_report.h"

#ifndef ADC786_VERSION
// Stands in when the build defines no version. A definition from the build must be a string too,
// because it is appended to one for --version.
#define ADC786_VERSION "unknown"
#endif

namespace {

// The commands' lines come from the command table, so that a new command
// is listed where it is added.
std::string HelpText() {
  std::string names;
  std::string lines;
  int width = 0;
  for (const ScriptedCommand& command : ScriptedCommands())
    width = std::max(width, static_cast<int>(std::strlen(command.name)));
  for (const ScriptedCommand& command : ScriptedCommands()) {
    names += (names.empty() ? "" : " | ") + std::string(command.name);
    char line[160];
    std::snprintf(line, sizeof line, "  %-*s  %s\n", width, command.name, command.summary);
    lines += line;
  }
  return "Usage: adc786 [-h | --help | --version]\n"
         "       adc786 " +
         names +
         " [OPTIONS]   (each has its own --help)\n"
         "\n"
         "Full-screen utility for the Model 786 20-bit A/D converter board: enter\n"
         "the board's I/O base address, watch one input as a millivolt meter, or\n"
         "run timed multi-channel scans and save them as text.\n"
         "\n"
         "The commands, for scripts, pipes and cron (watch alone draws on a terminal):\n" +
         lines +
         "Their exit status: 0 done, 1 error, 2 stopped by the board's digital\n"
         "input, 3 the converter stopped answering, 130 stopped by Ctrl+C.\n"
         "\n"
         "The terminal must be at least 80x25. Settings are read from and saved to\n"
         "786ewin.cfg in the working directory; the simulated board reads\n"
         "nt786sim.cfg there. Every typed value starts with one key that is not\n"
         "part of it: press Space, then type the value and Enter.\n"
         "\n"
         "  -h, --help  show this text and exit\n"
         "  --version   show the version and exit\n";
}

enum class Word { kHelp, kVersion, kOther };

Word WordOf(const char* arg) {
  // Whole words are compared, so "--helpful" or "-help" counts as kOther and is refused.
  if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) return Word::kHelp;
  if (std::strcmp(arg, "--version") == 0) return Word::kVersion;
  return Word::kOther;
}

// Help and version go to standard output, which must be there to take them.
int Answer(const std::string& text) {
  // main has already pointed a closed descriptor at /dev/null, where a write would seem to
  // succeed. Asking for the stream's earlier state keeps a lost answer from ending with status 0.
  if (StandardStreamWasClosed(STDOUT_FILENO)) {
    std::fputs("adc786: standard output is closed; nothing to show the answer on\n", stderr);
    return 1;
  }
  // The text may wait in stdio's buffer, so a failed write can show only at the flush. Without the
  // flush the status would be 0 for an answer that never arrived.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
  return 0;
}

int Refuse(const char* arg) {
  const std::string shown = VisibleText(arg, std::strlen(arg));
  if (arg[0] == '-')
    std::fprintf(stderr,
                 "adc786: unknown option '%s'; adc786 alone starts the full-screen utility and "
                 "takes only -h, --help or --version (adc786 --help)\n",
                 shown.c_str());
  else
    std::fprintf(stderr,
                 "adc786: '%s' is not a command; the commands are %s, "
                 "and adc786 alone starts the full-screen utility (adc786 --help)\n",
                 shown.c_str(), ScriptedCommandList().c_str());
  return 1;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  // Every word is checked before any is answered: "adc786 --help --bogus"
  // is refused as a mistyped command line should be.
  for (int i = 1; i < argc; ++i)
    if (WordOf(argv[i]) == Word::kOther) return Refuse(argv[i]);
  if (WordOf(argv[1]) == Word::kHelp) return Answer(HelpText());
  return Answer(std::string("adc786 ") + ADC786_VERSION + "\n");
}
