// The options: each value's parse and refusal, how a run's options apply
// to the settings, the formats' option, and the shared options as every
// command has them.

#include <gtest/gtest.h>
#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_report.h"
#include "cli/read_output.h"
#include "cli/scan_output.h"
#include "cli/shared_options.h"

// The shared options as every command has them: one row's names, value and
// words wherever it is taken; an option given to the wrong command answered
// with the command that takes it; and the man page naming every option of
// every command.
namespace {

struct Program {
  CLI::App app;
  std::vector<CommandRunner> runners;
  Program() { AddScriptedCommands(app, runners); }
};

// Each command that takes options, by its words after adc786: "scan",
// "config show".
std::vector<std::pair<std::string, const CLI::App*>> Leaves(const CLI::App& program) {
  std::vector<std::pair<std::string, const CLI::App*>> leaves;
  for (const CLI::App* command : program.get_subcommands({})) {
    const std::vector<const CLI::App*> subs = command->get_subcommands({});
    if (subs.empty()) leaves.emplace_back(command->get_name(), command);
    for (const CLI::App* sub : subs) leaves.emplace_back(command->get_name() + " " + sub->get_name(), sub);
  }
  return leaves;
}

TEST(ParseBoardAddress, DecimalOrHexOneOfTheElevenAddresses) {
  const struct {
    const char* text;
    uint32_t address;  // 0: refused
  } cases[] = {
      {"560", 560},   {"544", 544}, {"624", 624},   {"0x230", 560}, {"0X230", 560}, {"0x220", 544},
      {"0x270", 624}, {"0x22f", 0}, {"564", 0},     {"0x", 0},      {"", 0},        {"0x0230x", 0},
      {"-560", 0},    {"560 ", 0},  {"0x10230", 0}, {"1e3", 0},
  };
  for (const auto& c : cases) {
    uint32_t address = 0;
    std::string error;
    const bool parsed = ParseBoardAddress(c.text, address, error);
    EXPECT_EQ(parsed, c.address != 0) << c.text;
    if (parsed) {
      EXPECT_EQ(address, c.address) << c.text;
    } else {
      EXPECT_NE(error.find("0x220 .. 0x270"), std::string::npos) << error;
    }
  }
}

// The commands that read a recording use no board: their -o names a
// picture and their --codes the codes to draw.
bool ReadsARecording(const std::string& command) {
  return command == "plot" || command == "watch" || command == "stats";
}

// Wherever a command of the board takes a shared option, it has the row's
// names, value and words; and every one of them takes --address (config
// has the address as a setting of its own).
TEST(SharedOptions, MeanTheSameInEveryCommand) {
  Program program;
  int seen = 0;
  for (const auto& [words, command] : Leaves(program.app)) {
    if (ReadsARecording(words)) continue;
    if (words.rfind("config", 0) != 0) {
      EXPECT_NE(command->get_option_no_throw("--address"), nullptr) << command->get_name();
    }
    for (const SharedOption& row : SharedOptions()) {
      const std::string names = row.names;
      const std::string longName = names.substr(names.rfind(',') + 1);
      const CLI::Option* option = command->get_option_no_throw(longName);
      if (option == nullptr) continue;
      ++seen;
      if (names.find(',') != std::string::npos) {
        const std::string shortName = names.substr(0, names.find(','));
        EXPECT_TRUE(option->check_name(shortName)) << command->get_name() << " " << shortName;
      }
      if (row.id == OptionId::kFormat) continue;  // its words are the command's formats
      EXPECT_EQ(option->get_description(), row.help) << command->get_name() << " " << longName;
      if (*row.value != '\0') {
        EXPECT_EQ(option->get_type_name(), row.value) << command->get_name() << " " << longName;
      }
      const bool oldNameKept = row.oldName != nullptr && words == row.oldNameOf;
      if (row.oldName != nullptr) {
        EXPECT_EQ(option->check_name(row.oldName), oldNameKept) << command->get_name() << " " << row.oldName;
      }
    }
  }
  EXPECT_GE(seen, 20);
}

TEST(MisplacedOptionAdvice, NamesWhatTheCommandCallsItOrWhoTakesIt) {
  Program program;
  const struct {
    std::vector<const char*> args;
    const char* says;  // "": nothing better than the parser's message
  } cases[] = {
      {{"scan", "--seconds", "5"}, "--seconds is not an option of scan; did you mean --duration?"},
      {{"scan", "--seconds=5"}, "did you mean --duration?"},
      {{"scan", "--codes", "0", "--interval", "5"}, "--interval is not an option of scan; read takes it"},
      {{"read", "--listen", "127.0.0.1:0"}, "--listen is not an option of read; serve takes it"},
      {{"info", "-o", "x"}, "-o is not an option of info; read, scan and plot take it"},
      {{"read", "--points", "2"}, "--points is not an option of read; scan takes it"},
      {{"probe", "--bogus"}, ""},
      {{"read", "--count", "3"}, ""},
      {{"scan", "--", "--seconds"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"adc786"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string advice = MisplacedOptionAdvice(program.app, static_cast<int>(argv.size()), argv.data());
    if (*c.says == '\0') {
      EXPECT_EQ(advice, "") << c.args[1];
    } else {
      EXPECT_NE(advice.find(c.says), std::string::npos) << advice;
    }
  }
}

std::string ManPage() {
  std::ifstream file(ADC786_MAN_PAGE);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The man page's synopsis line of each command names every option the
// command declares, long and short.
TEST(ManPage, TheSynopsisOfEachCommandNamesEveryOptionItDeclares) {
  const std::string man = ManPage();
  ASSERT_FALSE(man.empty()) << ADC786_MAN_PAGE;
  Program program;
  int checked = 0;
  for (const auto& [words, command] : Leaves(program.app)) {
    const std::string head = "*adc786 " + words + "*";
    const size_t at = man.find("\n" + head);
    ASSERT_NE(at, std::string::npos) << head;
    const std::string synopsis = man.substr(at, man.find("\n\n", at + 1) - at);
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_name() == "--help") continue;
      std::vector<std::string> names = option->get_lnames();
      for (std::string& name : names) name = "--" + name;
      for (const std::string& name : option->get_snames()) names.push_back("-" + name);
      for (const std::string& name : names) {
        EXPECT_NE(synopsis.find("*" + name + "*"), std::string::npos) << command->get_name() << " " << name;
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 40);
}

}  // namespace

// The control-code list of adc786 scan: what it accepts and what it refuses.
namespace {

struct ListCase {
  const char* text;
  std::vector<uint32_t> codes;  // empty: refused
};

// The text between brackets, so that an empty one or its blanks show.
void PrintTo(const ListCase& c, std::ostream* os) { *os << "[" << c.text << "]"; }

class CodeListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(CodeListTest, ParsesOrRefusesWithAReason) {
  std::vector<uint32_t> codes{99};
  std::string error;
  const bool ok = ParseCodeList(GetParam().text, codes, error);
  EXPECT_EQ(ok, !GetParam().codes.empty()) << GetParam().text;
  if (ok) {
    EXPECT_EQ(codes, GetParam().codes);
    EXPECT_EQ(error, "");
  } else {
    EXPECT_NE(error, "") << GetParam().text;
  }
}

std::vector<uint32_t> Run(uint32_t first, uint32_t last) {
  std::vector<uint32_t> codes;
  for (uint32_t c = first; c <= last; ++c) codes.push_back(c);
  return codes;
}

INSTANTIATE_TEST_SUITE_P(Lists, CodeListTest,
                         ::testing::Values(ListCase{"0-3,8", {0, 1, 2, 3, 8}}, ListCase{"5", {5}},
                                           ListCase{"31,0,16", {31, 0, 16}}, ListCase{"4-4", {4}},
                                           ListCase{"0-31", Run(0, 31)}, ListCase{"3,3", {3, 3}},
                                           ListCase{"", {}}, ListCase{"32", {}}, ListCase{"3-1", {}},
                                           ListCase{"0-", {}}, ListCase{"1,,2", {}}, ListCase{"1,", {}},
                                           ListCase{" 1", {}}, ListCase{"1 2", {}}, ListCase{"-1", {}},
                                           ListCase{"0-31,0", {}}, ListCase{"00001", {}}, ListCase{"a", {}},
                                           ListCase{"99999999999", {}}));

// The reason points at the text that is wrong, from where it starts.
TEST(CodeList, TheReasonPointsAtTheOffendingText) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"32", "expected a control code 0..31 at \"32\""},
      {"00001", "expected a control code 0..31 at \"00001\""},
      {"0,99999999999", "expected a control code 0..31 at \"99999999999\""},
      {"1,x", "expected a control code 0..31 at \"x\""},
      {"1 2", "expected a comma between codes at \" 2\""},
      {"4-40", "expected a range such as 0-3, ending at a code 0..31 no lower than its start, at \"40\""},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> codes;
    std::string error;
    EXPECT_FALSE(ParseCodeList(c.text, codes, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace

// The numeric options' checks: what each takes, and a refusal that says it
// in words; and the quoting every message goes through.
namespace {

TEST(ParseSeconds, AFiniteTimeAboveZeroThatTheClockCanTime) {
  const struct {
    const char* text;
    bool taken;
    const char* says;
  } cases[] = {
      {"0.25", true, ""},
      {"10", true, ""},
      {"4e9", true, ""},
      {"1e-9", true, ""},
      {"nan", false, "above 0"},
      {"NAN", false, "above 0"},
      {"inf", false, "longer than the clock"},
      {"-inf", false, "above 0"},
      {"1e300", false, "longer than the clock"},
      {"1e-300", false, "shorter than the clock's tick"},
      {"0", false, "above 0"},
      {"-1", false, "above 0"},
      {"", false, "above 0"},
      {" 5", false, "above 0"},
      {"5s", false, "above 0"},
  };
  for (const auto& c : cases) {
    double seconds = -1;
    std::string error;
    EXPECT_EQ(ParseSeconds(c.text, seconds, error), c.taken) << c.text;
    if (!c.taken) {
      EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
    EXPECT_LE(error.size(), 80u) << error;
  }
}

// The refusal as CLI11 gives it, or "" when the value is taken.
std::string Refusal(const CLI::Validator& check, const std::string& value) {
  CLI::App app;
  std::string taken;
  app.add_option("--value", taken)->check(check);
  try {
    app.parse(std::vector<std::string>{value, "--value"});
  } catch (const CLI::ParseError& error) {
    return error.what();
  }
  return "";
}

TEST(WholeNumber, TakesOnlyDigitsWithinItsBounds) {
  const CLI::Validator count = WholeNumber(1, UINT64_MAX, "a count of readings");
  EXPECT_EQ(Refusal(count, "1"), "");
  EXPECT_EQ(Refusal(count, "18446744073709551615"), "");
  for (const char* bad : {"0", "-1", "+3", "1.5", "", "18446744073709551616", "3x"})
    EXPECT_NE(Refusal(count, bad).find("a count of readings, a whole number at least 1"), std::string::npos)
        << bad;
  const CLI::Validator ms = WholeNumber(0, UINT32_MAX, "milliseconds");
  EXPECT_EQ(Refusal(ms, "0"), "");
  EXPECT_NE(Refusal(ms, "4294967296").find("a whole number 0 to 4294967295"), std::string::npos);
}

TEST(VisibleText, ControlCharactersInCaretNotation) {
  EXPECT_EQ(VisibleText(std::string("\x1b[2J")), "^[[2J");
  EXPECT_EQ(VisibleText(std::string("\x1b]0;title\x07")), "^[]0;title^G");
  EXPECT_EQ(VisibleText(std::string("a\0b", 3)), "a^@b");
  EXPECT_EQ(VisibleText(std::string("tab\there\r\n\x7f")), "tab^Ihere^M^J^?");
  EXPECT_EQ(VisibleText(std::string("plain text, caf\xc3\xa9")), "plain text, caf\xc3\xa9");
}

}  // namespace

// The length of a scripted scan and the limits of its clock: what --scans,
// --duration and --delay take and what they refuse, with the reason; and
// how many scans a duration holds.
namespace {

TEST(ParseScanCount, AnyWholeNumberFromOneUp) {
  uint64_t scans = 0;
  std::string error;
  EXPECT_TRUE(ParseScanCount("1", scans, error));
  EXPECT_EQ(scans, 1u);
  EXPECT_TRUE(ParseScanCount("33554432", scans, error));  // above what a buffer could hold
  EXPECT_TRUE(ParseScanCount("18446744073709551615", scans, error));
  EXPECT_EQ(scans, UINT64_MAX);
  EXPECT_EQ(error, "");
  const struct {
    const char* text;
    const char* error;
  } refused[] = {{"0", "at least 1 scan"},
                 {"", "expected a whole number of scans, at least 1"},
                 {"-5", "expected a whole number of scans, at least 1"},
                 {"1e3", "expected a whole number of scans, at least 1"},
                 {"18446744073709551616", "at most 18446744073709551615 scans"}};
  for (const auto& c : refused) {
    EXPECT_FALSE(ParseScanCount(c.text, scans, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ParseDuration, SecondsMinutesHoursDaysOrPlainSeconds) {
  const struct {
    const char* text;
    double seconds;
  } cases[] = {{"90s", 90}, {"30m", 1800},  {"8h", 28800}, {"2d", 172800},
               {"90", 90},  {"1.5h", 5400}, {".5s", 0.5}};
  for (const auto& c : cases) {
    double seconds = 0;
    std::string error;
    EXPECT_TRUE(ParseDuration(c.text, seconds, error)) << c.text << ": " << error;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

TEST(ParseDuration, RefusesWhatIsNoTimeOrDoesNotFitTheClock) {
  const char* noTime = "expected a time such as 90s, 30m, 8h or 2d (seconds without a unit)";
  const struct {
    const char* text;
    const char* error;
  } cases[] = {{"", noTime},
               {"nan", noTime},
               {"inf", noTime},
               {"-5s", noTime},
               {"5x", noTime},
               {"1e3", noTime},
               {"s", noTime},
               {"1.2.3", noTime},
               {"0", "a time above 0"},
               {"0s", "a time above 0"},
               {"100000000000s", "a time the clock can hold, at most 285 years"}};
  for (const auto& c : cases) {
    double seconds = 0;
    std::string error;
    EXPECT_FALSE(ParseDuration(c.text, seconds, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ParseDelay, WholeMillisecondsAndNeverAnEmptyText) {
  uint32_t ms = 7;
  std::string error;
  EXPECT_TRUE(ParseDelay("0", ms, error));
  EXPECT_EQ(ms, 0u);
  EXPECT_TRUE(ParseDelay("4294967295", ms, error));
  for (const char* text : {"", " ", "-1", "1.5", "nan", "4294967296"}) {
    EXPECT_FALSE(ParseDelay(text, ms, error)) << text;
    EXPECT_NE(error, "") << text;
  }
}

// A rate whose period the clock cannot time would never end its first wait
// (4.9e-324 Hz has an infinite period), and a non-finite one is no rate.
TEST(RateFitsTheClock, AboveTheLowestTimedRateAndFinite) {
  EXPECT_TRUE(RateFitsTheClock(1000));
  EXPECT_TRUE(RateFitsTheClock(kLowestScanRate));
  EXPECT_TRUE(std::isfinite(1e6 / kLowestScanRate) && 1.0 / kLowestScanRate < kLongestTimedSeconds);
  for (double rate : {4.9e-324, 1e-12, 0.0, -1.0, double{INFINITY}, double{NAN}})
    EXPECT_FALSE(RateFitsTheClock(rate)) << rate;
}

// The scans that start within the time: one at its start, then one a period.
TEST(ScansInDuration, TheScansThatStartWithinIt) {
  EXPECT_EQ(ScansInDuration(90, 1), 90u);
  EXPECT_EQ(ScansInDuration(90.5, 1), 91u);
  EXPECT_EQ(ScansInDuration(0.9, 100), 90u);  // 0.9 x 100 is a hair above 90
  EXPECT_EQ(ScansInDuration(1, 1), 1u);       // exactly one period
  EXPECT_EQ(ScansInDuration(0.5, 1), 0u);     // shorter than one
  EXPECT_EQ(ScansInDuration(2 * 86400, 1000), 172800000u);
}

}  // namespace

// The command-line options of read and scan applied to the settings on
// their own: only what was given changes, and each command's rule holds.
namespace {

// Settings as a file might hold them: a channel byte with bits 7..5 set, a
// delay with a single data point, and a table of codes.
Configuration FromTheFile() {
  Configuration cfg;
  cfg.channelCode = 0xA3;  // bits 7 and 5 beside channel 0, sub-channel 3
  cfg.pointsPerScan = 1;
  cfg.interChannelDelay = 568;
  cfg.averaging = 4;
  cfg.polarity = 128;
  cfg.scansPerRun = 100;
  for (uint32_t i = 1; i <= 4; ++i) cfg.controlCodes[i] = 10 + i;
  return cfg;
}

struct ApplyCase {
  const char* what;
  RunOptions options;
  std::function<void(Configuration&)> expect;  // what changes in FromTheFile()
};

std::vector<ApplyCase> Cases() {
  std::vector<ApplyCase> cases;
  cases.push_back({"nothing given changes nothing", {}, [](Configuration&) {}});
  {
    RunOptions o;
    o.averaging = 16;
    o.polarity = 0;
    cases.push_back({"averaging and range", o, [](Configuration& c) {
                       c.averaging = 16;
                       c.polarity = 0;
                     }});
  }
  {
    RunOptions o;
    o.input.emplace();
    cases.push_back({"a read keeps only the input's bits of the channel byte", o,
                     [](Configuration& c) { c.channelCode = 3; }});
  }
  {
    RunOptions o;
    o.input = PolledInput{1, std::nullopt};
    cases.push_back(
        {"--channel sets bit 4 and keeps the sub-channel", o, [](Configuration& c) { c.channelCode = 16 + 3; }});
  }
  {
    RunOptions o;
    o.input = PolledInput{std::nullopt, 9};
    cases.push_back(
        {"--sub sets bits 3..0 and keeps the channel", o, [](Configuration& c) { c.channelCode = 9; }});
  }
  {
    RunOptions o;
    o.input = PolledInput{1, 15};
    cases.push_back({"both", o, [](Configuration& c) { c.channelCode = 31; }});
  }
  {
    RunOptions o;
    o.scan.emplace();
    cases.push_back({"a scan of one point has no delay", o, [](Configuration& c) { c.interChannelDelay = 0; }});
  }
  {
    RunOptions o;
    o.scan = ScanSetUp{std::vector<uint32_t>{0, 1, 17}, std::nullopt, 150u};
    cases.push_back({"--codes set the points and the table", o, [](Configuration& c) {
                       c.pointsPerScan = 3;
                       c.controlCodes[1] = 0;
                       c.controlCodes[2] = 1;
                       c.controlCodes[3] = 17;
                       c.interChannelDelay = 150;
                     }});
  }
  {
    RunOptions o;
    o.scan = ScanSetUp{std::nullopt, 4u, std::nullopt};
    cases.push_back({"--points takes the first codes of the table and keeps its delay", o,
                     [](Configuration& c) { c.pointsPerScan = 4; }});
  }
  {
    RunOptions o;
    o.scan = ScanSetUp{std::vector<uint32_t>{7}, 4u, 200u};
    cases.push_back({"--codes wins over --points, and one code has no delay", o, [](Configuration& c) {
                       c.controlCodes[1] = 7;
                       c.interChannelDelay = 0;
                     }});
  }
  return cases;
}

bool Same(const Configuration& a, const Configuration& b) {
  return a.adcAddress == b.adcAddress && a.scanRate == b.scanRate && a.averaging == b.averaging &&
         a.interChannelDelay == b.interChannelDelay && a.pointsPerScan == b.pointsPerScan &&
         a.scansPerRun == b.scansPerRun && a.polarity == b.polarity && a.channelCode == b.channelCode &&
         a.controlCodes == b.controlCodes;
}

TEST(ApplyRunOptions, OnlyWhatIsGivenChangesAndEachCommandsRuleHolds) {
  for (const ApplyCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    Configuration cfg = FromTheFile();
    ApplyRunOptions(c.options, cfg);
    Configuration expected = FromTheFile();
    c.expect(expected);
    EXPECT_TRUE(Same(cfg, expected));
  }
}

// A scan leaves the channel byte as the file has it (calibration writes it
// to the board), and a read leaves the scan's delay.
TEST(ApplyRunOptions, EachCommandsRuleTouchesOnlyItsOwnFields) {
  Configuration scan = FromTheFile();
  RunOptions scanOptions;
  scanOptions.scan.emplace();
  ApplyRunOptions(scanOptions, scan);
  EXPECT_EQ(scan.channelCode, 0xA3);
  Configuration read = FromTheFile();
  RunOptions readOptions;
  readOptions.input.emplace();
  ApplyRunOptions(readOptions, read);
  EXPECT_EQ(read.interChannelDelay, 568u);
}

}  // namespace

// Each command's --format takes the formats of its own table and no other,
// and its help is made from the table.
namespace {

struct Parsed {
  bool ok;
  OutputFormat format;
  std::string message;
};

template <typename Table>
Parsed Parse(const Table& table, std::vector<std::string> args) {
  CLI::App app("test", "adc786");
  OutputFormat format = OutputFormat::kCsv;
  AddFormatOption(app, format, table);
  std::vector<char*> argv{const_cast<char*>("adc786")};
  for (std::string& a : args) argv.push_back(a.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    return {false, format, error.what()};
  }
  return {true, format, ""};
}

TEST(FormatOption, TheFirstOfTheTableWhenNoneIsGiven) {
  const Parsed read = Parse(kReadFormats, {});
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.format, OutputFormat::kText);
  const Parsed csv = Parse(kScanFormats, {"--format", "csv"});
  EXPECT_TRUE(csv.ok);
  EXPECT_EQ(csv.format, OutputFormat::kCsv);
}

// A name of a format the command does not write is refused, never taken for
// another format.
TEST(FormatOption, ANameOutsideTheCommandsTableIsRefused) {
  const FormatChoice csvOnly[] = {{OutputFormat::kCsv, "rows"}};
  const Parsed text = Parse(csvOnly, {"--format", "text"});
  EXPECT_FALSE(text.ok);
  EXPECT_EQ(text.message, "--format: text not in {csv}");
  const Parsed json = Parse(kReadFormats, {"--format", "json"});
  EXPECT_FALSE(json.ok);
  EXPECT_EQ(json.message, "--format: json not in {text,csv}");
}

TEST(FormatOption, HelpAndTypeNameComeFromTheTable) {
  CLI::App app("test", "adc786");
  OutputFormat format = OutputFormat::kText;
  const CLI::Option* option = AddFormatOption(app, format, kReadFormats);
  EXPECT_EQ(option->get_description(),
            "text: time in seconds and the value (millivolts unless --units) a line; csv: '#' comment lines, a "
            "header row, then reading,time_s,code_<c>_<unit> rows, a '# stats: ' line and '# end: ...'");
  EXPECT_EQ(option->get_type_name(), "text|csv");
}

TEST(FormatOption, EveryFormatHasItsName) {
  EXPECT_STREQ(FormatName(OutputFormat::kText), "text");
  EXPECT_STREQ(FormatName(OutputFormat::kCsv), "csv");
}

}  // namespace
