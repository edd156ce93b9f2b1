// The scripted commands' options: the values they take (codes, times,
// counts, addresses) and their checks, the output formats, how a run's
// options apply to the settings, and the options several commands share,
// declared once as data.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/run_start.h"
#include "recording/recording_parser.h"
#include "settings/configuration.h"

// Option pieces the commands share: the input range, the list of control
// codes with ranges ("0-3,8"), and the board addresses in messages.
// CLI11 costs seconds in every file that includes it, so only the files that
// build command lines do; the rest of the room sees these names alone.
namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

// A check whose text stays out of --help: each option's own help says
// what it takes.
CLI::Validator Quiet(const CLI::Validator& validator);

// The check of a text option by parse(text, error): empty when it passes,
// else CLI11 shows the reason after the option's name.
template <typename Parse>
CLI::Validator Checked(Parse parse) {
  return CLI::Validator(
      [parse](std::string& text) {
        std::string error;
        return parse(text, error) ? std::string() : error;
      },
      "");
}

// The board addresses as the messages name them: "544, 552, ... 624" and
// "544..624".
std::string AdcAddressList();
std::string AdcAddressRange();

// "bipolar" or "unipolar" as the control byte's range bit; RangeName names
// a range bit.
uint32_t PolarityOf(const std::string& range);
const char* RangeName(uint32_t polarity);

// "0-3,8" -> 0 1 2 3 8: comma-separated codes 0..31 and ascending ranges,
// at most 32 in all. False, with the reason in error, for anything else.
bool ParseCodeList(const std::string& text, std::vector<uint32_t>& codes, std::string& error);

// The checks of the scripted commands' numeric options, each refusal a
// short sentence that says what the option takes ("at least 1", "above
// 0"), instead of a bound of 300 digits.
// A whole number from least to most (decimal, no sign).
CLI::Validator WholeNumber(uint64_t least, uint64_t most, const std::string& what);

// The longest and shortest time a run can be timed for: the steady clock
// counts nanoseconds in 64 bits, about 292 years from the machine's start.
inline constexpr double kLongestSeconds = 4e9;
inline constexpr double kShortestSeconds = 1e-9;

// A time in seconds: a finite number above 0 that the clock can time. False,
// with the reason in error, for anything else.
bool ParseSeconds(const std::string& text, double& seconds, std::string& error);

// How long a scripted scan runs: --scans N, --duration TIME or --continuous,
// each alone; without any of them, the settings file's scans per run. And
// the limits of the clock that every rate and time must keep to.
struct RunLength {
  std::optional<uint64_t> scans;          // --scans: 1 .. 2^64 - 1
  std::optional<double> durationSeconds;  // --duration
  bool continuous = false;                // --continuous: until stopped
};

// The run's grid is kept in microseconds in a double, exact up to 2^53 us
// (285 years): a scan period or a run longer than that cannot be timed.
inline constexpr double kLongestTimedSeconds = 9007199254.740992;
// The lowest rate whose period the clock can time, rounded up to a round
// number: a scan every 31.7 years.
inline constexpr double kLowestScanRate = 1e-9;

// A whole number of scans, at least 1, digits only. False with the reason.
bool ParseScanCount(const std::string& text, uint64_t& scans, std::string& error);
// "90s", "30m", "8h", "2d", or plain seconds; a fraction is allowed
// ("1.5h"). Above 0, finite, and within kLongestTimedSeconds. False with
// the reason.
bool ParseDuration(const std::string& text, double& seconds, std::string& error);
// A whole number of milliseconds 0 .. 2^32 - 1, digits only (an empty text is
// no delay of 0). False with the reason.
bool ParseDelay(const std::string& text, uint32_t& delayMs, std::string& error);

// True for a rate above 0 whose period the clock can time.
bool RateFitsTheClock(double rateHz);

// The scans that start within `seconds` at rateHz (at 0, 1/rate, 2/rate ...
// before its end); 0 when the duration is shorter than one scan period.
uint64_t ScansInDuration(double seconds, double rateHz);

// What the command lines of read and scan set in the settings, each field
// only when it was given: the settings file's value stands for the rest.
// One function applies them all, so that both commands take their options
// the same way.
// The one input a read takes: the settings' channel byte with --channel and
// --sub applied.
struct PolledInput {
  std::optional<uint32_t> channel;     // --channel: 0 or 1, bit 4
  std::optional<uint32_t> subChannel;  // --sub: 0..15, bits 3..0
};

// The data points of a sampling run. Its length is the scan's own
// (cli/run_length.h): a streamed run counts past what the settings hold.
struct ScanSetUp {
  std::optional<std::vector<uint32_t>> codes;  // --codes: the data points' control codes
  std::optional<uint32_t> points;              // --points: the first N of the settings' table
  std::optional<uint32_t> delayMs;             // --delay
};

struct RunOptions {
  std::optional<uint32_t> address;    // --address: one of the board addresses
  std::optional<std::string> remote;  // --remote HOST[:PORT]: the board adc786 serve serves there
  std::optional<uint32_t> averaging;  // --averaging
  std::optional<uint32_t> polarity;   // --range, as the range bit
  // Set for a read, with or without --channel or --sub: the channel byte then
  // keeps only the input's bits, which would otherwise reach the range and
  // the calibration bits of the control byte.
  std::optional<PolledInput> input;
  // Set for a scan: a run of one data point then has no delay, as the scan
  // set-up dialog has it. --codes wins over --points.
  std::optional<ScanSetUp> scan;
};

void ApplyRunOptions(const RunOptions& options, Configuration& cfg);

// The output formats of the scripted commands. Each command names the
// formats it writes in a table of its own (read_output.h, scan_output.h),
// and its --format takes only those.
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

// The options several commands take, declared once as data: each row gives
// the names, the value, the words of --help and where the value lands, so
// that --address or --quiet reads and means the same in every command.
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
  kRemote,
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
  StartCondition start;                              // --at, --every, --start-when, --pre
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
