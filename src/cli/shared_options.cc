// The options' values parsed by hand where a typo would otherwise reach the
// board (a code list, an address), and the shared options' rows.

#include "cli/shared_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/converter.h"
#include "board/model786.h"
#include "cli/value_text.h"
#include "remote/remote_address.h"

// The rows are built once, at the first use, since the address's words name
// the board's addresses from its own constants.
namespace {

// --pre's ring is made before the run: a million scans of 32 points is
// 128 MB, as much as a run should take for it.
constexpr uint64_t kMostPre = 1000000;

// Sixteen bytes hold the longest result with room to spare: "0x", eight digits and the terminator
// make 11. 560 comes out as "0x230".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Builds the table that SharedOptions keeps. The address row stands first, and SharedOptionOf
// falls back on that place. --scans and --count both claim -n, so one command can take only one of
// them: CLI11 throws when a name is added twice.
std::vector<SharedOption> MakeRows() {
  // Static because the row stores only the c_str() pointer: a plain local would be destroyed on
  // return and leave the row's help dangling. The same holds for the units' help below.
  static const std::string addressHelp = "base port of the board (" + AdcAddressList() + ", or in hex " +
                                         Hex(kFirstAdcAddress) + " .. " + Hex(kLastAdcAddress) +
                                         "); default: the settings file's";
  static const std::string unitsHelp =
      std::string("the values in millivolts (the default), microvolts, volts or the converter's codes, ") +
      kUnitsHelp;
  return {
      {OptionId::kAddress, "-a,--address", "N", addressHelp.c_str(), nullptr, nullptr},
      {OptionId::kChannel, "--channel", "0|1", "A/D input channel, 0 or 1", nullptr, nullptr},
      {OptionId::kSub, "--sub", "0..15", "external sub-channel, 0..15", nullptr, nullptr},
      {OptionId::kCodes, "-C,--codes", "LIST",
       "control codes to read, e.g. 0-3,8 (bit 4 the channel, bits 3..0 the sub-channel); read takes one",
       nullptr, nullptr},
      {OptionId::kAveraging, "--averaging", "1..256", "conversions averaged into each value, 1..256", nullptr,
       nullptr},
      {OptionId::kRange, "--range", "bipolar|unipolar", "input range: bipolar (-5..+5 V) or unipolar (0..+5 V)",
       nullptr, nullptr},
      {OptionId::kFormat, "-O,--format", "", "", nullptr, nullptr},
      {OptionId::kOutput, "-o,--output", "FILE", "file to write as the run goes (default, or -: standard output)",
       nullptr, nullptr},
      {OptionId::kForce, "--force", "", "replace an existing --output file (when the run writes its first line)",
       nullptr, nullptr},
      {OptionId::kQuiet, "-q,--quiet", "",
       "print no line on standard error before the run, nor the statistics after it", nullptr, nullptr},
      {OptionId::kDuration, "--duration", "TIME", "run this long: 90s, 30m, 8h, 2d (seconds without a unit)",
       "--seconds", "read"},
      {OptionId::kScans, "-n,--scans", "N", "scans in the run, at least 1", nullptr, nullptr},
      {OptionId::kCount, "-n,--count", "N", "stop after N readings, at least 1", nullptr, nullptr},
      {OptionId::kAt, "--at", "TIME",
       "start at this time: 02:00 or 02:00:30 (the next time the clock shows it), or 2027-01-04T02:00; "
       "asleep until then",
       nullptr, nullptr},
      {OptionId::kEvery, "--every", "PERIOD",
       "a burst of --duration or --scans/--count every PERIOD (90s, 10m, 1h), appended to the same output, "
       "until stopped",
       nullptr, nullptr},
      {OptionId::kStartWhen, "--start-when", "CODE above|below LEVEL",
       "start when the value of control code CODE crosses LEVEL (in the run's --units, mV unless given), "
       "going above or below it",
       nullptr, nullptr},
      {OptionId::kPre, "--pre", "N", "with --start-when: keep up to N values from before the crossing", nullptr,
       nullptr},
      {OptionId::kUnits, "--units", "mV|uV|V|counts", unitsHelp.c_str(), nullptr, nullptr},
      {OptionId::kRemote, "--remote", "HOST[:PORT]",
       "run on the board that adc786 serve serves at HOST (port 5025 unless given), through SCPI", nullptr,
       nullptr},
  };
}

// A text option whose value is parsed into target: the check turns a bad
// text away with the parser's reason, so the option only ever sets a good one.
template <typename T>
CLI::Option* AddParsedOption(CLI::App& command, const std::string& names, const std::string& help,
                             std::optional<T>& target, bool (*parse)(const std::string&, T&, std::string&)) {
  // The text is parsed twice. CLI11 runs the check first, on a scratch value, and calls the setter
  // only for a text that passed; so target stays unset when the option is absent or its text is
  // refused. target is captured by reference and must outlive the parse.
  return command
      .add_option_function<std::string>(
          names,
          [&target, parse](const std::string& text) {
            std::string error;
            // emplace() makes the optional hold a value before the parser has judged the text,
            // which is sound only because the check has already accepted the same text. For that
            // reason the result is not looked at here.
            parse(text, target.emplace(), error);
          },
          help)
      ->check(Checked([parse](const std::string& text, std::string& error) {
        // A throwaway value: the check is there for the verdict and the reason, and leaves target
        // alone.
        T value{};
        return parse(text, value, error);
      }));
}

// The option's names, with the old one where this command keeps it.
std::string NamesFor(const CLI::App& command, const SharedOption& row) {
  // For the command named "read" the duration row gives "--duration,--seconds", two names of one
  // option; for another command it gives "--duration" alone.
  std::string names = row.names;
  if (row.oldName != nullptr && command.get_name() == row.oldNameOf) names += std::string(",") + row.oldName;
  return names;
}

// Makes the input part on first use and hands back the same one afterwards, so --channel and --sub
// share it. Adding either option is enough to make it, whether or not the user types it, and
// ApplyRunOptions then runs ApplyInput for the command.
PolledInput& InputOf(SharedValues& values) {
  return values.run.input ? *values.run.input : values.run.input.emplace();
}

// As InputOf, for the scan part: a command that merely offers --codes gets ApplyScan and its rule
// for a single point. The reference points into values, so values must stay in place, and the part
// must not be made anew, until the command line is parsed.
ScanSetUp& SetUpOf(SharedValues& values) {
  return values.run.scan ? *values.run.scan : values.run.scan.emplace();
}

}  // namespace

// The function's static outlives every caller, so the span and the references taken from it stay
// valid for the whole program.
std::span<const SharedOption> SharedOptions() {
  static const std::vector<SharedOption> rows = MakeRows();
  return rows;
}

// A linear search over a short table. An id without a row gets the first row, the address, so a
// new OptionId needs its row before a command adds it.
const SharedOption& SharedOptionOf(OptionId id) {
  for (const SharedOption& row : SharedOptions())
    if (row.id == id) return row;
  return SharedOptions().front();
}

bool ParseBoardAddress(const std::string& text, uint32_t& address, std::string& error) {
  // The general refusal is written first, so each early return below already carries its reason;
  // success clears it. address is written only on success.
  error = "not a board address: use one of " + AdcAddressList() + " (or " + Hex(kFirstAdcAddress) + " .. " +
          Hex(kLastAdcAddress) + " in hex)";
  // A prefix with nothing after it, "0x", is not counted as hex: it goes on as decimal text and is
  // refused for its x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  // Four digits are enough for the board's addresses and keep strtoul far from overflow. Checking
  // the characters first also shuts out the signs and blanks strtoul would skip. "0560" passes
  // and, with base 10 given below, is 560 and not octal.
  if (digits.empty() || digits.size() > 4 || digits.find_first_not_of(allowed) != std::string::npos) return false;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (!IsValidAdcAddress(static_cast<uint32_t>(value))) return false;
  address = static_cast<uint32_t>(value);
  error.clear();
  return true;
}

// The options write straight into values when CLI11 parses, long after this returns, so values
// must outlive the parse and not move. Cases that break out of the switch must have set option,
// since the last line dereferences it; the flags and the format return on their own.
CLI::Option* AddSharedOption(CLI::App& command, OptionId id, SharedValues& values) {
  const SharedOption& row = SharedOptionOf(id);
  const std::string names = NamesFor(command, row);
  CLI::Option* option = nullptr;
  switch (id) {
    case OptionId::kAddress:
      // Hex is turned into decimal before CLI11 reads the number, which would
      // otherwise take a leading 0 for octal.
      option = command.add_option(names, values.run.address, row.help)
                   ->transform(CLI::Validator(
                       [](std::string& text) {
                         // A validator used as a transform may rewrite the text: "0x230" becomes
                         // "560" before the conversion to a number. A returned text that is not
                         // empty is the refusal, an empty one lets the value through.
                         uint32_t address = 0;
                         std::string error;
                         if (!ParseBoardAddress(text, address, error)) return error;
                         text = std::to_string(address);
                         return std::string();
                       },
                       ""));
      break;
    case OptionId::kChannel:
      option = command.add_option(names, InputOf(values).channel, row.help)->check(Quiet(CLI::Range(0, 1)));
      break;
    case OptionId::kSub:
      option = command.add_option(names, InputOf(values).subChannel, row.help)
                   ->check(Quiet(CLI::Range(0, static_cast<int>(kSubChannelBits))));
      break;
    case OptionId::kCodes: {
      // Taken when the option is added, not when it is parsed: the setter below captures this
      // reference, and the scan part must already exist for it.
      ScanSetUp& setUp = SetUpOf(values);
      option = command
                   .add_option_function<std::string>(
                       names,
                       [&setUp](const std::string& text) {
                         // Parsed again into a local list. The check has passed the same text, so
                         // the result needs no test, and setUp.codes stays unset unless --codes
                         // was given.
                         std::vector<uint32_t> list;
                         std::string error;
                         ParseCodeList(text, list, error);
                         setUp.codes = list;
                       },
                       row.help)
                   ->check(Checked([](const std::string& text, std::string& error) {
                     std::vector<uint32_t> list;
                     return ParseCodeList(text, list, error);
                   }));
      break;
    }
    case OptionId::kAveraging:
      option = command.add_option(names, values.run.averaging, row.help)->check(Quiet(CLI::Range(1, 256)));
      break;
    case OptionId::kRange: {
      // The membership check matters here, as PolarityOf would take an unknown word for bipolar.
      std::optional<uint32_t>& polarity = values.run.polarity;
      option = command
                   .add_option_function<std::string>(
                       names, [&polarity](const std::string& range) { polarity = PolarityOf(range); }, row.help)
                   ->check(Quiet(CLI::IsMember({"bipolar", "unipolar"})));
      break;
    }
    // The one id that adds nothing: the caller gets null and must not chain on it.
    case OptionId::kFormat:
      // Its choices are the command's: AddSharedFormat.
      return nullptr;
    case OptionId::kOutput:
      option = command.add_option(names, values.output, row.help);
      break;
    case OptionId::kForce:
      // Flags leave here because they take no value, so there is no type name to set.
      return command.add_flag(names, values.force, row.help);
    case OptionId::kQuiet:
      return command.add_flag(names, values.quiet, row.help);
    case OptionId::kDuration:
      option = AddParsedOption(command, names, row.help, values.length.durationSeconds, ParseDuration);
      break;
    case OptionId::kScans:
      // Lands in the same length.scans as --count, but with the parser's own messages, while
      // --count is refused in WholeNumber's words.
      option = AddParsedOption(command, names, row.help, values.length.scans, ParseScanCount);
      break;
    // The check proves that the text is a start time as of now and drops the instant it found;
    // what is stored is the text, so its user parses it again against the clock of that moment.
    case OptionId::kAt: {
      std::optional<std::string>& at = values.start.at;
      option = command
                   .add_option_function<std::string>(
                       names, [&at](const std::string& text) { at = text; }, row.help)
                   ->check(Checked([](const std::string& text, std::string& error) {
                     WallClock::time_point when;
                     return ParseStartTime(text, WallClock::now(), when, error);
                   }));
      break;
    }
    case OptionId::kEvery:
      option = AddParsedOption(command, names, row.help, values.start.everySeconds, ParseDuration);
      break;
    // The value is three words, and CLI11 would run a check on each word by itself, where none can
    // be judged alone. So the parser runs in the setter, on all three together, and a refusal is
    // thrown as the ValidationError a check would have caused.
    case OptionId::kStartWhen: {
      std::optional<LevelCrossing>& when = values.start.when;
      option = command
                   .add_option_function<std::vector<std::string>>(
                       names,
                       [&when](const std::vector<std::string>& words) {
                         std::string error;
                         if (!ParseLevelCrossing(words, when.emplace(), error))
                           throw CLI::ValidationError("--start-when", error);
                       },
                       row.help)
                   ->expected(3);
      break;
    }
    case OptionId::kPre:
      option = command.add_option(names, values.start.pre, row.help)
                   ->check(WholeNumber(0, kMostPre, "a count of values"));
      break;
    // units is a plain field with a default, not an optional: without the option it keeps what
    // SharedValues gave it.
    case OptionId::kUnits: {
      RecordingUnit& unit = values.units;
      option = command
                   .add_option_function<std::string>(
                       names, [&unit](const std::string& name) { UnitOfName(name, unit); }, row.help)
                   ->check(Quiet(CLI::IsMember({"mV", "uV", "V", "counts"})));
      break;
    }
    // UINT64_MAX as the upper bound makes the refusal read "at least 1" and not name a 20-digit
    // limit.
    case OptionId::kCount:
      option = command.add_option(names, values.length.scans, row.help)
                   ->check(WholeNumber(1, UINT64_MAX, "a count of readings"));
      break;
    // As with --at, the check's parsed address is dropped and the text is kept. The exclusion is
    // set up only if --address is already on the command, so a command that takes both must add
    // --address first.
    case OptionId::kRemote:
      option = command.add_option(names, values.run.remote, row.help)
                   ->check(Checked([](const std::string& text, std::string& error) {
                     RemoteAddress address;
                     return ParseRemoteAddress(text, address, error);
                   }));
      // The served board's address is the server's.
      if (CLI::Option* address = command.get_option_no_throw("--address")) option->excludes(address);
      break;
  }
  // The value's name in --help comes from the row, replacing the type name CLI11 would derive from
  // the C++ type.
  return option->type_name(row.value);
}

CLI::Option* AddSharedFormat(CLI::App& command, SharedValues& values, std::span<const FormatChoice> choices) {
  // The span need only live for this call, as AddFormatOption copies the choices; the template
  // overload relies on that when it passes a local vector.
  return AddFormatOption(command, values.format, choices, NamesFor(command, SharedOptionOf(OptionId::kFormat)));
}

// The code list is parsed by hand, since a typo in it would otherwise send
// a scan to inputs nobody meant.
namespace {

// A code 0..kMaxControlCode at text[at...], written as a number is, without
// leading zeros; at moves past it only when it is one.
bool ParseCode(const std::string& text, size_t& at, uint32_t& code) {
  // Works on a copy of the position, so a failure leaves at on the first character of the bad code
  // and the caller can quote the text from there.
  size_t end = at;
  uint64_t value = 0;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
    // Capping at one past the largest code keeps any number of digits from overflowing while still
    // marking the value as too large. With 31 as the largest, "999" goes 9, then 99 held to 32,
    // then 329 held to 32, and is refused.
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[end] - '0'), kMaxControlCode + 1);
    ++end;
  }
  // Refuses no digits at all, a code too large, and "07"; a lone "0" is one digit long and passes.
  if (end == at || value > kMaxControlCode || (text[at] == '0' && end - at > 1)) return false;
  code = static_cast<uint32_t>(value);
  at = end;
  return true;
}

}  // namespace

// On a const validator, description() returns a changed copy, so the caller's validator keeps its
// own text.
CLI::Validator Quiet(const CLI::Validator& validator) { return validator.description(""); }

std::string AdcAddressList() {
  return std::to_string(kFirstAdcAddress) + ", " + std::to_string(kFirstAdcAddress + kAdcAddressStep) + ", ... " +
         std::to_string(kLastAdcAddress);
}

std::string AdcAddressRange() {
  return std::to_string(kFirstAdcAddress) + ".." + std::to_string(kLastAdcAddress);
}

uint32_t PolarityOf(const std::string& range) { return range == "unipolar" ? kUnipolarRange : kBipolarRange; }

// The fallback is the other way round from PolarityOf: there an unknown word is bipolar, here any
// value but the bipolar bit reads as unipolar.
const char* RangeName(uint32_t polarity) { return polarity == kBipolarRange ? "bipolar" : "unipolar"; }

// Each round reads one code or range and then needs the end of the text or a comma. "0-3,8" adds
// 0, 1, 2, 3, moves past the comma, adds 8 and ends. Order and duplicates are kept: "2,2" is two
// points. On failure codes holds whatever was read before the fault, so callers must go by the
// result; on success error is left as it was.
bool ParseCodeList(const std::string& text, std::vector<uint32_t>& codes, std::string& error) {
  codes.clear();
  size_t at = 0;
  for (;;) {
    uint32_t first = 0;
    // Also the way out for an empty text and for a comma at the end: at then equals the size,
    // which substr accepts, and the message quotes "".
    if (!ParseCode(text, at, first)) {
      error = "expected a control code 0.." + std::to_string(kMaxControlCode) + " at \"" + text.substr(at) + "\"";
      return false;
    }
    // A single code is treated as a range that ends where it starts, so one loop below adds both.
    uint32_t last = first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      // Marks where the range's end begins, because ParseCode moves at past a number that is valid
      // but too low: for "3-1" the message still quotes "1".
      const size_t end = at;
      if (!ParseCode(text, at, last) || last < first) {
        error = "expected a range such as 0-3, ending at a code 0.." + std::to_string(kMaxControlCode) +
                " no lower than its start, at \"" + text.substr(end) + "\"";
        return false;
      }
    }
    for (uint32_t code = first; code <= last; ++code) {
      // Tested before each push, so the list cannot grow past the table of points even in the
      // middle of a range: "0-31,0" fails at its 33rd code.
      if (codes.size() == kMaxPointsPerScan) {
        error = "at most " + std::to_string(kMaxPointsPerScan) + " data points per scan";
        return false;
      }
      codes.push_back(code);
    }
    if (at == text.size()) return true;
    if (text[at] != ',') {
      error = "expected a comma between codes at \"" + text.substr(at) + "\"";
      return false;
    }
    ++at;
  }
}

// strtod and strtoull take "nan", "inf", blanks and signs; each check reads
// the whole text and holds the value to what the run can do with it.
namespace {

// Six significant digits at most: 4e9 shows as "4e+09", not as a long row of zeros.
std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

CLI::Validator WholeNumber(uint64_t least, uint64_t most, const std::string& what) {
  // UINT64_MAX stands for no upper bound and shortens the wording; other bounds read "0 to
  // 1000000".
  const std::string wanted = most == UINT64_MAX ? "at least " + std::to_string(least)
                                                : std::to_string(least) + " to " + std::to_string(most);
  return CLI::Validator(
      [least, most, what, wanted](std::string& text) -> std::string {
        // strtoull would skip blanks and take a sign, turning "-1" into a huge number, so the
        // first character must be a digit. The cast keeps isdigit defined for characters with the
        // high bit set.
        const bool digits = !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
        // strtoull sets errno on overflow but does not reset it on success, so an older error
        // would otherwise refuse a good number. errno is also what tells an overflow from a typed
        // UINT64_MAX, as both return the same value.
        errno = 0;
        char* end = nullptr;
        const unsigned long long value = digits ? std::strtoull(text.c_str(), &end, 10) : 0;
        // The order counts: when the text does not start with a digit, strtoull was not called and
        // end is still null, so !digits must stop the test before *end is read. *end then catches
        // a tail, as in "2x".
        if (!digits || errno != 0 || *end != '\0' || value < least || value > most)
          return what + ", a whole number " + wanted + ", not " + text;
        return "";
      },
      "");
}

bool ParseSeconds(const std::string& text, double& seconds, std::string& error) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod skips leading blanks without a word, hence the test of the first character; trailing
  // blanks and other tails show as an end short of the text's size. NaN must go here, as it would
  // slip past the two comparisons with the limits further down.
  if (text.empty() || end != text.c_str() + text.size() || std::isspace(static_cast<unsigned char>(text[0])) ||
      std::isnan(value)) {
    error = "a number of seconds above 0, not " + text;
    return false;
  }
  if (!(value > 0)) {
    error = "a time above 0 seconds, not " + text;
    return false;
  }
  // "inf" is a number to strtod and is refused here, as longer than the clock can time.
  if (value > kLongestSeconds) {
    error = text + " s is longer than the clock can time; at most " + Shown(kLongestSeconds) + " s";
    return false;
  }
  if (value < kShortestSeconds) {
    error = text + " s is shorter than the clock's tick of 1 ns";
    return false;
  }
  seconds = value;
  return true;
}

// The numbers are parsed by hand, with strtod only for the digits of a
// duration, so that an empty text, a sign, "inf" or "nan" are refused where
// a stream conversion would take them or read them as 0.
namespace {

bool AllDigits(const std::string& text) {
  // Without this an empty text would pass as all digits, and the callers' loops would read it as
  // 0.
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Digits with at most one point among them: "90", "1.5", ".5".
bool IsDecimal(const std::string& text) {
  // The digit flag refuses a lone "."; signs, exponents, "inf" and "nan" fail on their first
  // character that is neither a digit nor the first point.
  bool digit = false, point = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

bool ParseScanCount(const std::string& text, uint64_t& scans, std::string& error) {
  error = "expected a whole number of scans, at least 1";
  if (!AllDigits(text)) return false;
  uint64_t value = 0;
  for (char c : text) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Asks before multiplying whether value * 10 + digit still fits in 64 bits. At
    // 1844674407370955161 a next digit 5 gives exactly the maximum and passes, while a 6 lowers
    // the bound to ...160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      error = "at most 18446744073709551615 scans";
      return false;
    }
    value = value * 10 + digit;
  }
  // Reached by "0" and "000", which are all digits but no run.
  if (value < 1) {
    error = "at least 1 scan";
    return false;
  }
  scans = value;
  error.clear();
  return true;
}

// Splits off a unit letter and scales the rest: "1.5h" becomes "1.5" times 3600, 5400 s. seconds
// is written only on success.
bool ParseDuration(const std::string& text, double& seconds, std::string& error) {
  error = "expected a time such as 90s, 30m, 8h or 2d (seconds without a unit)";
  // Must come before text.back(), which is undefined on an empty string.
  if (text.empty()) return false;
  double unit = 1;
  std::string number = text;
  switch (text.back()) {
    case 's':
      number.pop_back();
      break;
    case 'm':
      unit = 60;
      number.pop_back();
      break;
    case 'h':
      unit = 3600;
      number.pop_back();
      break;
    case 'd':
      unit = 86400;
      number.pop_back();
      break;
    // No known unit: the text stays whole. "90" goes on as seconds, and "90x" fails IsDecimal
    // because of its letter, as does a bare "h", which leaves nothing.
    default:
      break;
  }
  if (!IsDecimal(number)) return false;
  const double value = std::strtod(number.c_str(), nullptr) * unit;
  if (!(value > 0)) {
    error = "a time above 0";
    return false;
  }
  // Written as a negated <= so that an infinite value, which strtod returns for a very long row of
  // digits, is refused too. In days the limit falls between 104249d, which passes, and 104250d.
  if (!(value <= kLongestTimedSeconds)) {
    error = "a time the clock can hold, at most 285 years";
    return false;
  }
  seconds = value;
  error.clear();
  return true;
}

bool ParseDelay(const std::string& text, uint32_t& delayMs, std::string& error) {
  error = "expected a whole number of milliseconds, 0 or more";
  if (!AllDigits(text)) return false;
  uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after every digit, so value is at most 2^32 - 1 before the next multiplication and
    // the 64-bit sum cannot overflow, however long the text.
    if (value > UINT32_MAX) {
      error = "at most 4294967295 ms";
      return false;
    }
  }
  delayMs = static_cast<uint32_t>(value);
  error.clear();
  return true;
}

// NaN fails the comparison, and isfinite turns away infinity, which would pass it.
bool RateFitsTheClock(double rateHz) { return rateHz >= kLowestScanRate && std::isfinite(rateHz); }

// Scan k starts at k / rateHz, so the starts before the end number the product rounded up: 2.5 s
// at 1 Hz gives 3, at 0, 1 and 2 s. The shrinking factor keeps an exact 90 from being rounded up
// to 91.
uint64_t ScansInDuration(double seconds, double rateHz) {
  // A product that lands a hair above a whole number (0.9 s x 100 Hz) is that
  // whole number: the scan due at the duration's very end is not in it.
  const double scans = seconds * rateHz * (1 - 1e-12);
  // Twice the shrinkage is allowed here, so a duration of exactly one period still counts as 1
  // scan; anything shorter gives 0, where rounding up would give 1. NaN also ends here.
  if (!(scans >= 1 - 2e-12)) return 0;
  // Converting a double beyond the integer's range is undefined, so from 1.8e19, a little below
  // 2^64, the count is held at the maximum.
  if (!(scans < 1.8e19)) return UINT64_MAX;
  return static_cast<uint64_t>(std::ceil(scans));
}

// The fields are applied in the order the commands always took them; none
// of them reads another, so only the two rules at the end of each part
// depend on what came before.
namespace {

void ApplyInput(const PolledInput& input, Configuration& cfg) {
  // Each option replaces its own bits and keeps the other's: 0x05 with --channel 1 becomes 0x15,
  // and --sub 3 then makes it 0x13.
  if (input.channel)
    cfg.channelCode = static_cast<uint8_t>((cfg.channelCode & kSubChannelBits) | (*input.channel << 4));
  if (input.subChannel)
    cfg.channelCode = static_cast<uint8_t>((cfg.channelCode & kChannelBit) | *input.subChannel);
  cfg.channelCode &= kInputBits;
}

void ApplyScan(const ScanSetUp& scan, Configuration& cfg) {
  // The list's length becomes the number of points, so entries of the table beyond it are left as
  // they were. PointCode counts from 1, hence i + 1. The list must fit the table, which
  // ParseCodeList sees to.
  if (scan.codes) {
    cfg.pointsPerScan = static_cast<uint32_t>(scan.codes->size());
    for (size_t i = 0; i < scan.codes->size(); ++i) cfg.PointCode(i + 1) = (*scan.codes)[i];
  } else if (scan.points) {
    cfg.pointsPerScan = *scan.points;
  }
  if (scan.delayMs) cfg.interChannelDelay = *scan.delayMs;
  // Last on purpose: it needs the final number of points and overrides a delay given on the
  // command line. It also acts when the single point came from the settings file.
  if (cfg.pointsPerScan == 1) cfg.interChannelDelay = 0;
}

}  // namespace

// Copies only what was given; the rest of cfg stands. options.remote is not a setting and is not
// looked at here.
void ApplyRunOptions(const RunOptions& options, Configuration& cfg) {
  if (options.address) cfg.adcAddress = *options.address;
  if (options.input) ApplyInput(*options.input, cfg);
  if (options.averaging) cfg.averaging = *options.averaging;
  if (options.polarity) cfg.polarity = *options.polarity;
  if (options.scan) ApplyScan(*options.scan, cfg);
}

// The names of all formats in one table; a command's --format lists only
// the names of the ones it writes, in its own order.
namespace {

struct NamedFormat {
  OutputFormat format;
  const char* name;
};

// FormatName reads this table for the help, the check and the setter alike, so a new OutputFormat
// needs a row here or it is called "?".
constexpr NamedFormat kNames[] = {
    {OutputFormat::kText, "text"},
    {OutputFormat::kCsv, "csv"},
    {OutputFormat::kJson, "json"},
};

}  // namespace

const char* FormatName(OutputFormat format) {
  for (const auto& [f, name] : kNames)
    if (f == format) return name;
  return "?";
}

// One pass over the choices builds the accepted names, the help and the value's name: text and csv
// give "text|csv". format is captured by reference and must outlive the parse.
CLI::Option* AddFormatOption(CLI::App& app, OutputFormat& format, std::span<const FormatChoice> choices,
                             const std::string& optionNames) {
  std::vector<std::string> names;
  std::string help;
  std::string typeName;
  for (const FormatChoice& choice : choices) {
    const std::string name = FormatName(choice.format);
    names.push_back(name);
    help += (help.empty() ? "" : "; ") + name + ": " + choice.help;
    typeName += (typeName.empty() ? "" : "|") + name;
  }
  // Set at once, when the option is added, so whatever format held before is lost even if the user
  // never types the option. With no choices it is left alone.
  if (!choices.empty()) format = choices.front().format;
  // The parse comes later: the choices go with the option.
  const std::vector<FormatChoice> kept(choices.begin(), choices.end());
  return app
      .add_option_function<std::string>(
          optionNames,
          [&format, kept](const std::string& name) {
            // Finds the choice by the same name the check accepted, so one matches whenever this
            // runs.
            for (const FormatChoice& choice : kept)
              if (name == FormatName(choice.format)) format = choice.format;
          },
          help)
      ->check(Quiet(CLI::IsMember(names)))
      ->type_name(typeName);
}
