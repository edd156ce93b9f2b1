// The one-line messages of the scripted commands on standard error:
// "adc786 <command>: <what happened>; <what to do>".
#pragma once

#include <cstddef>
#include <string>

void ReportError(const char* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// What a command is about to do: "adc786 <command>: <text>".
void ReportNote(const char* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ReportWarning(const char* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// A command ended by a stop signal: "adc786 <command>: stopped by SIGTERM
// <when>" (or Ctrl+C, SIGHUP), so that a stop never ends a command silently.
void ReportStopped(const char* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// A line of its own on standard error (a summary, the statistics).
void ReportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// text with every control character shown as the terminal screen shows
// it, in caret notation ("^[" for Esc, "^@" for NUL, "^?" for DEL): a text
// quoted from a file or a command line can then neither move the cursor,
// retitle the window nor cut its message short. Every message above goes
// through it.
std::string VisibleText(const char* text, size_t length);
inline std::string VisibleText(const std::string& text) { return VisibleText(text.data(), text.size()); }
