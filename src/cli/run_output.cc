// The messages name the file and what to do: another name, --force, or
// waiting for the run that holds it.
#include "cli/run_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_report.h"

namespace {

// "adc786 scan, process 4242" from the process's command line; "process
// 4242" when it cannot be read.
std::string ProcessText(pid_t pid) {
  if (pid <= 0) return "a process that has just ended";
  std::string words;
  if (std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "r")) {
    char text[256];
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    // The program's own name and its command, as the board's lock names them.
    int word = 0;
    for (size_t i = 0; i < got && word < 2; ++i) {
      if (text[i] == '\0') {
        ++word;
        if (word < 2) words += ' ';
      } else {
        words += text[i];
      }
    }
    const size_t slash = words.rfind('/', words.find(' '));
    if (slash != std::string::npos) words.erase(0, slash + 1);
  }
  const std::string process = "process " + std::to_string(pid);
  return words.empty() ? process : VisibleText(words) + ", " + process;
}

}  // namespace

int OpenRunOutput(const char* command, const SharedValues& options, StreamOutput& output) {
  if (!options.output) {
    output = StandardOutput();
    return kExitDone;
  }
  const char* name = options.output->c_str();
  int error = 0;
  switch (OpenStreamOutput(name, options.force, output, error)) {
    case OpenResult::kOpened:
      return kExitDone;
    case OpenResult::kExists:
      ReportError(command, "%s already exists; give --force to replace it, or another --output", name);
      return kExitError;
    case OpenResult::kInUse:
      ReportError(command,
                  "%s is being written by another run (%s); wait until it has ended, or give another "
                  "--output",
                  name, ProcessText(output.lockHolder).c_str());
      return kExitError;
    case OpenResult::kFailed:
      break;
  }
  const std::string advice =
      error == ENXIO ? WriteFailureAdvice(error, name) : "choose a file in a folder you may write to";
  ReportError(command, "cannot write %s (%s); %s", name, std::strerror(error), advice.c_str());
  return kExitError;
}
