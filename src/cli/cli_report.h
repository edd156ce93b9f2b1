// The one-line messages of the scripted commands on standard error:
// "adc786 <command>: <what happened>; <what to do>".
#pragma once

void ReportError(const char* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void ReportWarning(const char* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// A line of its own on standard error (a summary, the statistics).
void ReportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
