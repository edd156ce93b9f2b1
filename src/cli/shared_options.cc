// The rows are built once, at the first use, since the address's words name
// the board's addresses from its own constants.
#include "cli/shared_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <vector>

#include "board/converter.h"
#include "board/model786.h"
#include "cli/value_checks.h"
#include "cli/value_text.h"

namespace {

// --pre's ring is made before the run: a million scans of 32 points is
// 128 MB, as much as a run should take for it.
constexpr uint64_t kMostPre = 1000000;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

std::vector<SharedOption> MakeRows() {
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
       "control codes of the data points, e.g. 0-3,8 (bit 4 the channel, bits 3..0 the sub-channel)", nullptr,
       nullptr},
      {OptionId::kAveraging, "--averaging", "1..256", "conversions averaged into each value, 1..256", nullptr,
       nullptr},
      {OptionId::kRange, "--range", "bipolar|unipolar", "input range: bipolar (-5..+5 V) or unipolar (0..+5 V)",
       nullptr, nullptr},
      {OptionId::kFormat, "-O,--format", "", "", nullptr, nullptr},
      {OptionId::kOutput, "-o,--output", "FILE", "file to write as the run goes (default, or -: standard output)",
       nullptr, nullptr},
      {OptionId::kForce, "--force", "", "replace an existing --output file (when the run writes its first line)", nullptr,
       nullptr},
      {OptionId::kQuiet, "-q,--quiet", "", "print no line on standard error before the run, nor the statistics after it",
       nullptr, nullptr},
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
       "start when the value of control code CODE crosses LEVEL mV, going above or below it", nullptr, nullptr},
      {OptionId::kPre, "--pre", "N", "with --start-when: keep up to N values from before the crossing", nullptr,
       nullptr},
      {OptionId::kUnits, "--units", "mV|uV|V|counts", unitsHelp.c_str(), nullptr, nullptr},
  };
}

// The check of a text option: empty when it passes, else CLI11 shows the
// reason after the option's name.
template <typename Parse>
CLI::Validator Checked(Parse parse) {
  return CLI::Validator(
      [parse](std::string& text) {
        std::string error;
        return parse(text, error) ? std::string() : error;
      },
      "");
}

// The option's names, with the old one where this command keeps it.
std::string NamesFor(const CLI::App& command, const SharedOption& row) {
  std::string names = row.names;
  if (row.oldName != nullptr && command.get_name() == row.oldNameOf) names += std::string(",") + row.oldName;
  return names;
}

PolledInput& InputOf(SharedValues& values) {
  return values.run.input ? *values.run.input : values.run.input.emplace();
}

ScanSetUp& SetUpOf(SharedValues& values) { return values.run.scan ? *values.run.scan : values.run.scan.emplace(); }

}  // namespace

std::span<const SharedOption> SharedOptions() {
  static const std::vector<SharedOption> rows = MakeRows();
  return rows;
}

const SharedOption& SharedOptionOf(OptionId id) {
  for (const SharedOption& row : SharedOptions())
    if (row.id == id) return row;
  return SharedOptions().front();
}

bool ParseBoardAddress(const std::string& text, uint32_t& address, std::string& error) {
  error = "not a board address: use one of " + AdcAddressList() + " (or " + Hex(kFirstAdcAddress) + " .. " +
          Hex(kLastAdcAddress) + " in hex)";
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.size() > 4 || digits.find_first_not_of(allowed) != std::string::npos) return false;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (!IsValidAdcAddress(static_cast<uint32_t>(value))) return false;
  address = static_cast<uint32_t>(value);
  error.clear();
  return true;
}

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
      ScanSetUp& setUp = SetUpOf(values);
      option = command
                   .add_option_function<std::string>(
                       names,
                       [&setUp](const std::string& text) {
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
      std::optional<uint32_t>& polarity = values.run.polarity;
      option = command
                   .add_option_function<std::string>(
                       names, [&polarity](const std::string& range) { polarity = PolarityOf(range); }, row.help)
                   ->check(Quiet(CLI::IsMember({"bipolar", "unipolar"})));
      break;
    }
    case OptionId::kFormat:
      // Its choices are the command's: AddSharedFormat.
      return nullptr;
    case OptionId::kOutput:
      option = command.add_option(names, values.output, row.help);
      break;
    case OptionId::kForce:
      return command.add_flag(names, values.force, row.help);
    case OptionId::kQuiet:
      return command.add_flag(names, values.quiet, row.help);
    case OptionId::kDuration: {
      RunLength& length = values.length;
      option = command
                   .add_option_function<std::string>(
                       names,
                       [&length](const std::string& text) {
                         std::string error;
                         ParseDuration(text, length.durationSeconds.emplace(), error);
                       },
                       row.help)
                   ->check(Checked([](const std::string& text, std::string& error) {
                     double seconds = 0;
                     return ParseDuration(text, seconds, error);
                   }));
      break;
    }
    case OptionId::kScans: {
      RunLength& length = values.length;
      option = command
                   .add_option_function<std::string>(
                       names,
                       [&length](const std::string& text) {
                         std::string error;
                         ParseScanCount(text, length.scans.emplace(), error);
                       },
                       row.help)
                   ->check(Checked([](const std::string& text, std::string& error) {
                     uint64_t n = 0;
                     return ParseScanCount(text, n, error);
                   }));
      break;
    }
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
    case OptionId::kEvery: {
      std::optional<double>& every = values.start.everySeconds;
      option = command
                   .add_option_function<std::string>(
                       names,
                       [&every](const std::string& text) {
                         std::string error;
                         ParseDuration(text, every.emplace(), error);
                       },
                       row.help)
                   ->check(Checked([](const std::string& text, std::string& error) {
                     double seconds = 0;
                     return ParseDuration(text, seconds, error);
                   }));
      break;
    }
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
    case OptionId::kUnits: {
      RecordingUnit& unit = values.units;
      option = command
                   .add_option_function<std::string>(
                       names, [&unit](const std::string& name) { UnitOfName(name, unit); }, row.help)
                   ->check(Quiet(CLI::IsMember({"mV", "uV", "V", "counts"})));
      break;
    }
    case OptionId::kCount:
      option = command.add_option(names, values.length.scans, row.help)
                   ->check(WholeNumber(1, UINT64_MAX, "a count of readings"));
      break;
  }
  return option->type_name(row.value);
}

CLI::Option* AddSharedFormat(CLI::App& command, SharedValues& values, std::span<const FormatChoice> choices) {
  return AddFormatOption(command, values.format, choices, NamesFor(command, SharedOptionOf(OptionId::kFormat)));
}
