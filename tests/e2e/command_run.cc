// One child per run, its output read through poll with a deadline; a run
// past its deadline is killed, so that no test hangs on it.
#include "command_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#ifndef ADC786_BUILD_DIR
#error "ADC786_BUILD_DIR must name the build tree"
#endif

// Runs the built adc786 in a child process and gathers its standard output, standard error and
// exit status into a CommandResult. RunAdc786 only supplies the folder's path; RunAdc786In sets up
// the channels, forks, then alternates poll and Drain until both streams end or the deadline
// passes, and reaps the child last. The callbacks in CommandOptions run inside that loop on the
// calling thread, so one that blocks delays the deadline check too.
CommandFolder::CommandFolder() {
  if (folder_.Made()) ::chmod(folder_.Dir().c_str(), 0777);
}

void CommandFolder::Write(const std::string& name, const std::string& contents) const {
  std::ofstream(PathOf(name), std::ios::binary | std::ios::trunc) << contents;
}

bool CommandFolder::Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

bool CatchesSignal(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    // Signal N is bit N - 1 of the hexadecimal mask: for SIGINT (2), 4002 shifted right by 1 is
    // 2001, whose lowest bit is set, so it is caught.
    return (mask >> (signal - 1) & 1) != 0;
  }
  // Also reached when the process is gone and its status file cannot be opened.
  return false;
}

namespace {

// Reads what fd has now into text; false at its end (or, for a
// pseudo-terminal, once the other side closed).
bool Drain(int fd, std::string& text) {
  char chunk[4096];
  const ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got > 0) {
    text.append(chunk, static_cast<size_t>(got));
    return true;
  }
  return got < 0 && errno == EINTR;
}

// A run as another user (setpriv in the prefix) starts a copy of the
// program: a clone in a folder only root may enter (/root, a mktemp -d)
// holds the build where no other user can reach it. The copy, with the
// simulated board beside it as libnt786.so (found through its $ORIGIN),
// lives in a temporary folder open to every user, made once for the test
// program and removed at its end. Empty when it cannot be made.
const std::string& ProgramForAnotherUser() {
  static ScopedTempFolder folder("adc786-program");
  static const std::string program = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!folder.Made() || ::chmod(folder.Dir().c_str(), 0755) != 0) return std::string();
    const std::string copy = folder.Path("adc786");
    const std::string driver = folder.Path("libnt786.so");
    fs::copy_file(std::string(ADC786_BUILD_DIR) + "/adc786", copy, ec);
    if (!ec) fs::copy_file(std::string(ADC786_E2E_DRIVER_DIR) + "/libnt786.so", driver, ec);
    if (ec || ::chmod(copy.c_str(), 0755) != 0 || ::chmod(driver.c_str(), 0755) != 0) return std::string();
    return copy;
  }();
  return program;
}

bool AsAnotherUser(const std::vector<std::string>& prefix) {
  for (const std::string& word : prefix)
    if (word == "setpriv" || word == "/usr/bin/setpriv") return true;
  return false;
}

}  // namespace

CommandResult RunAdc786(const CommandFolder& folder, const std::vector<std::string>& args,
                        const CommandOptions& options) {
  return RunAdc786In(folder.Path(), args, options);
}

CommandResult RunAdc786In(const std::string& folder, const std::vector<std::string>& args,
                          const CommandOptions& options) {
  CommandResult result;
  int outPipe[2], errPipe[2] = {-1, -1}, terminal = -1, terminalChild = -1;
  if (::pipe(outPipe) != 0) return result;
  if (options.outputPipeBytes > 0) ::fcntl(outPipe[1], F_SETPIPE_SZ, options.outputPipeBytes);
  if (options.stderrOnTerminal) {
    if (::openpty(&terminal, &terminalChild, nullptr, nullptr, nullptr) != 0) return result;
  } else if (::pipe(errPipe) != 0) {
    return result;
  }

  std::vector<std::string> argv = options.prefix;
  if (AsAnotherUser(options.prefix)) {
    if (ProgramForAnotherUser().empty()) return result;
    argv.push_back(ProgramForAnotherUser());
  } else {
    argv.push_back(std::string(ADC786_BUILD_DIR) + "/adc786");
  }
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(options.stderrOnTerminal ? terminalChild : errPipe[1], STDERR_FILENO);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // The simulated board, whichever driver the build installs as libnt786.so.
    ::setenv("LD_LIBRARY_PATH", ADC786_E2E_DRIVER_DIR, 1);
    for (const std::string& setting : options.environment) {
      const size_t equals = setting.find('=');
      ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    for (const int fd : options.closed) ::close(fd);
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  const int errRead = options.stderrOnTerminal ? terminal : errPipe[0];
  if (options.stderrOnTerminal)
    ::close(terminalChild);
  else
    ::close(errPipe[1]);
  if (pid < 0) return result;

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int64_t>(options.timeoutSeconds * 1000));
  bool outOpen = true, errOpen = true, hookDone = !options.onError;
  bool reading = !options.readOutputWhen;
  while (outOpen || errOpen) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (options.whileRunning) options.whileRunning(pid, result);
    if (!reading) reading = options.readOutputWhen(pid, result.err);
    pollfd fds[2] = {{outOpen && reading ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errRead : -1, POLLIN, 0}};
    if (::poll(fds, 2, 100) <= 0) continue;
    if (fds[0].revents != 0) outOpen = Drain(outPipe[0], result.out);
    if (fds[1].revents != 0) {
      errOpen = Drain(errRead, result.err);
      if (!hookDone) hookDone = options.onError(pid, result.err);
    }
  }
  ::close(outPipe[0]);
  ::close(errRead);
  int waitStatus = 0;
  if (::waitpid(pid, &waitStatus, 0) == pid) {
    if (WIFEXITED(waitStatus))
      result.status = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
      result.status = 128 + WTERMSIG(waitStatus);
  }
  return result;
}
