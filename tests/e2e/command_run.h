// Runs the build's adc786 with arguments, without a terminal, in a fresh
// working directory on the simulated board, and collects what it printed
// and its exit status. Standard error may be put on a pseudo-terminal
// instead (the progress line), with a hook that may signal the program
// once its output shows a condition.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

struct CommandResult {
  int status = -1;  // exit status; 128 + N when killed by signal N; -1 when it could not run
  std::string out;  // standard output
  std::string err;  // standard error (or the pseudo-terminal's output)
  bool timedOut = false;
};

// The working folder of one run, open to the unprivileged user some
// cases run as.
class CommandFolder {
 public:
  CommandFolder();
  const std::string& Path() const { return folder_.Dir(); }
  std::string PathOf(const std::string& name) const { return folder_.Path(name); }
  void Write(const std::string& name, const std::string& contents) const;
  bool Exists(const std::string& name) const;
  std::string Read(const std::string& name) const { return ScopedTempFolder::Contents(PathOf(name)); }

 private:
  ScopedTempFolder folder_{"adc786-scripted"};
};

struct CommandOptions {
  std::vector<std::string> prefix;  // run through this first (setpriv ...)
  bool stderrOnTerminal = false;    // standard error on a pseudo-terminal
  // The standard output pipe's size in bytes (0: the system's), so that a
  // reader that does not read fills it soon.
  int outputPipeBytes = 0;
  // While set and false, standard output is not read at all: a reader that
  // never reads. Asked about ten times a second, and on what standard error
  // showed so far; once true it is not asked again.
  std::function<bool(pid_t pid, const std::string& err)> readOutputWhen;
  // Called with the standard error seen so far each time more arrives;
  // true when it has done its part (it is not called again).
  std::function<bool(pid_t pid, const std::string& err)> onError;
  // Called about ten times a second while the program runs, with what it
  // printed so far.
  std::function<void(pid_t pid, const CommandResult& soFar)> whileRunning;
  double timeoutSeconds = 120;
  // Standard descriptors (0, 1, 2) the program starts without, as after
  // the shell's ">&-".
  std::vector<int> closed;
  // NAME=value settings added to its environment.
  std::vector<std::string> environment;
};

// True once the process has a handler of its own for the signal.
bool CatchesSignal(pid_t pid, int signal);

CommandResult RunAdc786(const CommandFolder& folder, const std::vector<std::string>& args,
                        const CommandOptions& options = {});
// The same in any working folder (a tmux session's, to meet its program).
CommandResult RunAdc786In(const std::string& folder, const std::vector<std::string>& args,
                          const CommandOptions& options = {});
