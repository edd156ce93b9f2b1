// The output formats of the scripted commands. Each command names the
// formats it writes in a table of its own (read_output.h, scan_output.h),
// and its --format takes only those.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/cli_options.h"

enum class OutputFormat { kText, kCsv, kJson };

// The format's name on the command line: "text", "csv", "json".
const char* FormatName(OutputFormat format);

// A format a command writes, and what it is for that command.
struct FormatChoice {
  OutputFormat format;
  const char* help;  // "time in seconds and millivolts a line"
};

// --format NAME into format, which starts as the first choice. Its help is
// "text: <help>; csv: <help>", and a name that is none of the choices is
// refused by CLI11's parse.
CLI::Option* AddFormatOption(CLI::App& app, OutputFormat& format, std::span<const FormatChoice> choices,
                             const std::string& names = "--format");

// The same for a command's own table, whose entries have a format and a help.
template <typename Entry, size_t N>
CLI::Option* AddFormatOption(CLI::App& app, OutputFormat& format, const Entry (&table)[N]) {
  std::vector<FormatChoice> choices;
  for (const Entry& entry : table) choices.push_back({entry.format, entry.help});
  return AddFormatOption(app, format, choices);
}

// The entry of a command's table for format; the first when it has none.
template <typename Entry, size_t N>
const Entry& EntryFor(const Entry (&table)[N], OutputFormat format) {
  for (const Entry& entry : table)
    if (entry.format == format) return entry;
  return table[0];
}
