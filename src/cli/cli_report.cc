// Each message is formatted whole and written with one call, so that it
// stays one line even beside the progress line's thread.
#include "cli/cli_report.h"

#include "cli/stop_signals.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// A message longer than this is cut; a quoted value is already short.
constexpr size_t kMaxMessage = 2048;

void WriteLine(const char* prefix, const char* command, const char* format, va_list args) {
  char text[kMaxMessage];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  // A NUL inside a value would end the text early; vsnprintf's count
  // still holds everything formatted, so that it is shown as ^@ too.
  const size_t shown = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof text - 1);
  std::string line;
  if (command != nullptr) line = std::string("adc786 ") + command + ": " + prefix;
  line += VisibleText(text, shown);
  line += '\n';
  std::fflush(stderr);
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace

std::string VisibleText(const char* text, size_t length) {
  std::string shown;
  shown.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void ReportError(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("", command, format, args);
  va_end(args);
}

void ReportNote(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("", command, format, args);
  va_end(args);
}

void ReportWarning(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("warning: ", command, format, args);
  va_end(args);
}

void ReportStopped(const char* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string stoppedBy = std::string("stopped by ") + StopSignalName(FirstStopSignal()) + " ";
  WriteLine(stoppedBy.c_str(), command, format, args);
  va_end(args);
}

void ReportLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("", nullptr, format, args);
  va_end(args);
}
