// The options several commands take, declared once as data: each row gives
// the names, the value, the words of --help and where the value lands, so
// that --address or --quiet reads and means the same in every command.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cli/cli_options.h"
#include "cli/output_format.h"
#include "cli/run_length.h"
#include "cli/run_options.h"
#include "cli/run_start.h"
#include "recording/recording_parser.h"

// One per shared option. To add one: a name here, a row in kSharedOptions
// (shared_options.cc), a field in SharedValues if it has a value, and its
// id in the list of each command that takes it.
enum class OptionId {
  kAddress,
  kChannel,
  kSub,
  kCodes,
  kAveraging,
  kRange,
  kFormat,
  kOutput,
  kForce,
  kQuiet,
  kDuration,
  kScans,
  kCount,
  kAt,
  kEvery,
  kStartWhen,
  kPre,
  kUnits,
};

// Where the shared options' values land; each command's options record
// starts with it, so that a command reads them by the same names.
struct SharedValues {
  RunOptions run;  // --address, --averaging, --range; --channel/--sub and --codes set its parts
  // --scans (scan) or --count (read): length.scans counts scans or readings;
  // --duration: length.durationSeconds.
  RunLength length;
  OutputFormat format = OutputFormat::kText;
  std::optional<std::string> output;  // -o/--output; unset or "-": standard output
  bool force = false;                 // --force: replace an existing --output file
  bool quiet = false;                 // --quiet: no line on standard error before the run, no statistics after
  RecordingUnit units = RecordingUnit::kMillivolts;  // --units: the values' unit in csv (and read's text)
  StartCondition start;               // --at, --every, --start-when, --pre
};

struct SharedOption {
  OptionId id;
  const char* names;  // as CLI11 takes them: "-a,--address"
  const char* value;  // the value's name in --help ("N"); "" for a flag
  const char* help;
  // A name the option had before, kept by that command only ("--seconds",
  // "read"); any other command that is given it is told the new name.
  const char* oldName;
  const char* oldNameOf;
};

// Every row, in the order --help lists them.
std::span<const SharedOption> SharedOptions();
const SharedOption& SharedOptionOf(OptionId id);

// Adds the shared option to the command, its value going to values. The
// format's choices are the command's own: give them to AddSharedFormat.
CLI::Option* AddSharedOption(CLI::App& command, OptionId id, SharedValues& values);
CLI::Option* AddSharedFormat(CLI::App& command, SharedValues& values, std::span<const FormatChoice> choices);
template <typename Entry, size_t N>
CLI::Option* AddSharedFormat(CLI::App& command, SharedValues& values, const Entry (&table)[N]) {
  std::vector<FormatChoice> choices;
  for (const Entry& entry : table) choices.push_back({entry.format, entry.help});
  return AddSharedFormat(command, values, std::span<const FormatChoice>(choices));
}

// A board address as typed: decimal (560) or 0x hex (0x230), one of the
// eleven. False, with the reason, for anything else.
bool ParseBoardAddress(const std::string& text, uint32_t& address, std::string& error);
