// The recording is opened and its first lines read before the screen is
// taken, so that a file that is not a recording is refused with one line
// on a terminal left as it was.
#include "watch/watch_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "cli/cli_report.h"
#include "cli/shared_options.h"
#include "console/terminal.h"
#include "watch/watch_loop.h"

namespace {

// Takes watch from its command-line words to a running chart. AddedWatch makes the options,
// AddWatchCommand ties the parser to them, and the runner handed back calls RunWatch with whatever
// was parsed. RunWatch fills two objects, a WatchSource (descriptor, kind of input, bytes not yet
// split into lines) and a WatchView (what the lines said), and refuses unusable input or output
// along the way. Both then go to RunWatchScreen, so what was read before the screen opened is
// carried on, not read again.
constexpr const char* kCommand = "watch";

// The parser's callbacks hold plain references into the options, so these must outlive this call.
// The returned runner owns them through the shared pointer; keep it until parsing is done.
CommandRunner AddedWatch(CLI::App& program) {
  auto options = std::make_shared<WatchOptions>();
  AddWatchCommand(program, *options);
  return [options] { return RunWatch(*options); };
}

// watch stops no run: Ctrl+C, SIGTERM and SIGHUP end it as they end
// tail -f (the screen, once taken, is put back on the way), unless the
// hang-up was ignored, as under nohup.
void EndOnStopSignals() {
  // Runs before OpenWholeTerminal, so it cannot undo a handler set while the terminal opens. An
  // ignored signal stays ignored: with SIGHUP ignored and the other two not, only SIGINT and
  // SIGTERM are reset.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) ::signal(signal, SIG_DFL);
  }
}

// A pipe's first line, which says whether it is a recording at all.
bool WaitForFirstLine(WatchSource& source, WatchView& view) {
  // Three things end the wait: a line taken, the end of the input, or a line the view refuses.
  // False is kept for a failed poll or read, with errno still set for the caller's message.
  while (view.parser.lines == 0 && !view.inputEnded && view.problem.empty()) {
    pollfd input{source.fd, POLLIN, 0};
    if (poll(&input, 1, -1) < 0 && errno != EINTR) return false;
    const long got = source.buffer.ReadFrom(source.fd);
    if (got < 0 && errno != EINTR) return false;
    if (got == 0) view.inputEnded = true;
    std::string_view line;
    // One read may bring many lines; all complete ones are taken now, until TakeLine declines one.
    while (source.buffer.NextLine(line))
      if (!TakeLine(view, line)) break;
  }
  return true;
}

}  // namespace

// Parsing writes into options through references, so options must live until the app has parsed.
CLI::App* AddWatchCommand(CLI::App& app, WatchOptions& options) {
  CLI::App* watch = app.add_subcommand(
      "watch",
      "A recording drawn live in the terminal while it grows: a file that scan or read is "
      "writing, followed as tail -f does, or a run piped in (adc786 scan ... | adc786 watch -). "
      "A strip a code, with its latest reading and the minimum, maximum and standard deviation "
      "of what is shown.");
  // Not marked as required, so a bare "watch" leaves the "-" that WatchOptions starts with.
  watch->add_option("FILE", options.input, "the recording, or - (the default) for standard input");
  watch
      ->add_option_function<std::string>(
          "--last",
          [&options](const std::string& text) {
            std::string error;
            // The thrown ValidationError makes a malformed time a usage error at parse time,
            // before RunWatch is reached.
            if (!ParseDuration(text, options.lastSeconds, error)) throw CLI::ValidationError("--last", error);
          },
          "draw only the latest TIME of the run (90s, 5m, 2h), sliding as it goes; default the whole run")
      ->type_name("TIME");
  watch
      ->add_option_function<std::string>(
          "-C,--codes",
          [&options](const std::string& text) {
            std::string error;
            if (!ParseCodeList(text, options.codes, error)) throw CLI::ValidationError("--codes", error);
          },
          "the codes to draw, e.g. 0-3,8 (default every code of the recording)")
      ->type_name("LIST");
  watch->footer(
      "Keys: s switches between a scale for each strip (its minimum to maximum, a twentieth of "
      "their spread added each side) and one scale for all strips; q, Esc or Ctrl+C leave. Once "
      "the run has ended (its '# end:' line) any other key leaves too. Lines are drawn in braille "
      "dots where the locale is UTF-8, in plain characters otherwise; each column shows the least "
      "and the greatest reading that falls in it. The screen is redrawn at most ten times a "
      "second. The terminal must be at least 80x25. From a pipe the keys are read from the terminal; send the "
      "scan's progress elsewhere (2> scan.log), or it is drawn over the chart.\n\n"
      "Exit status: 0 left with a key, 1 error (a recording that cannot be read, no terminal, "
      "the terminal gone).");
  return watch;
}

int RunWatch(const WatchOptions& options) {
  EndOnStopSignals();
  // A C program starts in the "C" locale; this takes up the user's character set, needed before
  // the screen decides on braille dots. Only LC_CTYPE changes, so figures keep their decimal
  // point.
  std::setlocale(LC_CTYPE, "");
  WatchSource source;
  const bool standardInput = options.input == "-";
  if (standardInput) {
    if (isatty(STDIN_FILENO)) {
      ReportError(kCommand,
                  "standard input is a terminal; name a recording, or pipe a run in "
                  "(adc786 scan --format csv ... | adc786 watch -)");
      return kExitError;
    }
    source.fd = STDIN_FILENO;
    // Standard input counts as a pipe even when redirected from a file: it is read to its end, not
    // followed.
    source.pipe = true;
  } else {
    source.fd = open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) {
      ReportError(kCommand, "%s: %s", VisibleText(options.input).c_str(), std::strerror(errno));
      return kExitError;
    }
    struct stat info {};
    fstat(source.fd, &info);
    // A named pipe or a device given by path is read like a pipe too; only a regular file is
    // followed.
    source.pipe = !S_ISREG(info.st_mode);
    source.path = options.input;
  }
  if (!isatty(STDOUT_FILENO)) {
    ReportError(kCommand, "standard output is not a terminal; adc786 plot makes a picture of a recording");
    return kExitError;
  }
  // The name is made printable once here, so later messages use view.source as it is.
  WatchView view = MakeWatchView(standardInput ? "standard input" : VisibleText(options.input), options.codes,
                                 options.lastSeconds);
  // What the file holds now (or the pipe's first line) is read before the
  // screen is taken: a file that is no recording is refused here.
  if (source.pipe) {
    if (!WaitForFirstLine(source, view)) {
      ReportError(kCommand, "%s: %s", view.source.c_str(), std::strerror(errno));
      return kExitError;
    }
  } else {
    // The result is not needed: a file that is still empty is accepted, since its writer may yet
    // add to it.
    ReadWaiting(source, view);
  }
  if (!view.problem.empty()) {
    ReportError(kCommand, "%s is not a recording adc786 can read: %s", view.source.c_str(),
                VisibleText(view.problem).c_str());
    return kExitError;
  }
  // Only for a pipe, which can bring nothing more once it has ended, as when the scan before it
  // failed at its start.
  if (source.pipe && view.inputEnded && view.parser.lines == 0) {
    ReportError(kCommand, "%s ended before its first line: nothing to draw", view.source.c_str());
    return kExitError;
  }
  int columns = 0, rows = 0;
  switch (OpenWholeTerminal(columns, rows)) {
    case TerminalStatus::kOpened:
      break;
    case TerminalStatus::kTooSmall:
      ReportError(kCommand, "needs a terminal of at least 80x25; this one is %dx%d", columns, rows);
      return kExitError;
    default:
      ReportError(kCommand, "cannot use this terminal (TERM=%s) for the chart",
                  std::getenv("TERM") != nullptr ? VisibleText(std::getenv("TERM")).c_str() : "");
      return kExitError;
  }
  const int status = RunWatchScreen(source, view);
  // The terminal is given back before the status is returned, whichever way the loop ended.
  CloseTerminal();
  // Standard input was not opened here, so it is not closed here.
  if (!standardInput) close(source.fd);
  return status;
}

ScriptedCommand WatchCommandRow() {
  return {"watch", "a recording drawn live in the terminal as it grows", AddedWatch};
}
