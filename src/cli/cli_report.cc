// Each message is formatted whole and written with one call, so that it
// stays one line even beside the progress line's thread.
#include "cli/cli_report.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void WriteLine(const char* prefix, const char* command, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line;
  if (command != nullptr) line = std::string("adc786 ") + command + ": " + prefix;
  line += text;
  line += '\n';
  std::fflush(stderr);
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace

void ReportError(const char* command, const char* format, ...) {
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

void ReportLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine("", nullptr, format, args);
  va_end(args);
}
