// The scripted commands end to end: the real adc786 on the simulated board,
// without a terminal, each case a command line in a fresh folder with its
// own nt786sim.cfg and 786ewin.cfg, held against its standard output,
// standard error and exit status. Then what needs more than one run or a
// signal: --force, files that cannot be written, Ctrl+C, and the text
// output against the interactive export of the same set-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command_run.h"
#include "scripted_text.h"
#include "support/settings_text.h"
#include "tmux_session.h"

namespace {

// A 786ewin.cfg with the given set-up; the other fields as the defaults.
std::string Settings(uint32_t points, std::vector<uint32_t> codes, uint32_t delay, double rate, uint32_t scans,
                     uint32_t address = 560) {
  // Codes arrive by value so the list can be moved into the settings text. Fields not set here,
  // such as the averaging, keep the defaults of SettingsText; the interactive test below relies on
  // that when it waits for "average 1 samples/data point".
  SettingsText settings;
  settings.address = address;
  settings.scanRate = rate;
  settings.delayMs = delay;
  settings.points = points;
  settings.scans = scans;
  settings.codes = std::move(codes);
  return settings.Text();
}

// "... 37 of 100 scans completed ..." in text: 37, or -1.
long CompletedIn(const std::string& text) {
  // The search is unanchored and takes the first match, so other messages and progress lines may
  // surround it. A progress line such as "scan 3 of 1000, elapsed" does not match, because "scans
  // completed" must follow the total. A continuous run, which reports "6 scans completed" without
  // a total, gives -1.
  std::smatch match;
  if (!std::regex_search(text, match, std::regex("(\\d+) of \\d+ scans completed"))) return -1;
  // The group holds one or more digits, so the conversion has something to parse. The result may
  // be 0, which stays distinct from the -1 for no message.
  return std::stol(match[1]);
}

// --- the table: one command line, what it prints and how it ends --------

struct CommandCase {
  // This becomes the last part of the gtest test name, so it must be unique within the table and
  // made of letters and digits.
  const char* name;
  const char* board;     // nt786sim.cfg
  // When this is empty the test also checks that the run did not create the file itself.
  std::string settings;  // 786ewin.cfg; empty: none
  std::vector<std::string> args;
  // In the table 0 is a finished command, 1 a refusal or no board found, 2 a stop by the digital
  // input and 3 a converter that stopped answering. The 130 of Ctrl+C has its own tests below.
  int status;
  // Matched from end to end, so an empty pattern demands empty output, and a literal dot, bracket
  // or plus sign needs a doubled backslash.
  std::string out;               // regular expression for the whole standard output
  // Plain substrings, not patterns, looked for independently of each other and in no set order. An
  // empty list puts no demand on standard error.
  std::vector<std::string> err;  // texts standard error holds
};
// gtest finds this through the argument's namespace and shows the case name in its messages
// instead of the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class ScriptedCommand : public ::testing::TestWithParam<CommandCase> {};

// Each case gets its own folder, so no file of one run can influence another. Both configuration
// files must be written before the program starts. After the run the test compares status, output
// and error text, then looks at the settings file again.
TEST_P(ScriptedCommand, PrintsAndEndsAsItShould) {
  const CommandCase& c = GetParam();
  CommandFolder folder;
  folder.Write("nt786sim.cfg", c.board);
  if (!c.settings.empty()) folder.Write("786ewin.cfg", c.settings);
  CommandResult result = RunAdc786(folder, c.args);
  // A run that was cut off has no meaningful status or complete output, so the remaining checks
  // are not attempted.
  ASSERT_FALSE(result.timedOut);
  // Whether a scan starts late depends on the load of the machine. Reports of it are taken out of
  // both streams first, since an extra line would break the whole-output match and the line count
  // below.
  result.out = WithoutLateScans(result.out);
  result.err = WithoutLateScans(result.err);
  EXPECT_EQ(result.status, c.status) << result.err;
  // In these patterns a dot does not match a line break, so ".*\n" stands for exactly one line.
  // "(\\d+ .*\n){6}" therefore accepts six scan lines and fails with five or seven.
  EXPECT_TRUE(std::regex_match(result.out, std::regex(c.out))) << "standard output:\n" << result.out;
  for (const std::string& text : c.err)
    EXPECT_NE(result.err.find(text), std::string::npos) << "wanted \"" << text << "\" in:\n" << result.err;
  // The error path is one line that says what to do; a warning another.
  if (c.status == 1) {
    // The limit of two leaves room for one warning beside the error line. Runs ending with 2 or 3
    // are exempt, because they may also print statistics.
    EXPECT_LE(Lines(result.err).size(), 2u) << result.err;
  }
  // The settings file is read, never written.
  if (!c.settings.empty()) {
    // Compared as a whole, so even a rewrite that kept the values but changed the layout would
    // fail.
    EXPECT_EQ(folder.Read("786ewin.cfg"), c.settings);
  }
  // This can fail in one situation: no settings file was supplied and one exists after the run.
  EXPECT_FALSE(folder.Exists("786ewin.cfg") && c.settings.empty());
}

// The calibration time is measured during the run, so the pattern fixes its first digit and
// accepts 1000 to 1999 ms. The clock class and conversion rate have to match exactly.
const std::string kProbeLine560 = "560 found, calibration 1\\d\\d\\d ms, 3\\.58 MHz class, 3500 conversions/s\n";
// The lines come out in the order of the list, so a pattern built from it also fixes the order in
// which the addresses are reported.
std::string NotFound(const std::vector<int>& addresses) {
  std::string text;
  for (int a : addresses) text += std::to_string(a) + " not found\n";
  return text;
}
// The search covers 544 to 624 in steps of 8, which makes eleven lines. The board at 584 is the
// sixth, with five misses on either side, so the pattern also shows that the search goes on after
// a find.
const std::string kAllButThe584 = NotFound({544, 552, 560, 568, 576}) +
                                  "584 found, calibration 2\\d\\d\\d ms, 895 KHz class, 874 conversions/s\n" +
                                  NotFound({592, 600, 608, 616, 624});
// The same eleven addresses as above, with 584 in its place among the misses.
const std::string kAllNotFound = NotFound({544, 552, 560, 568, 576, 584, 592, 600, 608, 616, 624});

// Writes the copies out in full instead of using a regex count. With the whole-output match, 100
// copies mean exactly 100 lines; zero or a negative count gives an empty pattern.
std::string Repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}
// The elapsed time varies from run to run, so it is held to its six decimals alone, with any
// padding before it. The value must be exact, since code 0 reads a steady 1250 mV.
const std::string kReading1250 = " *\\d+\\.\\d{6}   1250\\.000\n";
// The table of the run's statistics: its head, and the row of code 0,
// which reads a steady level without noise.
const std::vector<std::string> kStatistics = {
    "code          n        mean mV      sd uV  sd counts         min mV         max mV       pp uV  bits  drift "
    "uV/h  failed\n",
    "   0        100    1250.000000      0.000      0.000    1250.000000    1250.000000       0.000  20.0       "
    "0.000       0\n"};
// The first list is taken by value and extended, so the shared kStatistics stays unchanged for
// other cases.
std::vector<std::string> With(std::vector<std::string> texts, const std::vector<std::string>& more) {
  texts.insert(texts.end(), more.begin(), more.end());
  return texts;
}

// Two points 1 and 0, settled (150 ms), three scans at 1 Hz.
const std::string kTwoPoints = Settings(2, {1, 0}, 150, 1.0, 3);
// The columns follow the order of the code table, not the code numbers. Code 1 at -2500 mV comes
// before code 0 at 1250 mV, so a program that sorted the codes would fail here.
const std::string kTwoPointLines =
    "1      -2500\\.000 1250\\.000\n2      -2500\\.000 1250\\.000\n3      -2500\\.000 1250\\.000\n";

INSTANTIATE_TEST_SUITE_P(
    Commands, ScriptedCommand,
    ::testing::Values(
        // probe
        CommandCase{"ProbeAtTheSettingsAddress", kBoard, "", {"probe"}, 0, kProbeLine560, {}},
        CommandCase{"ProbeAtAGivenAddress",
                    "address = 584\nclock = 895kHz\ncalibration_ms = 2000\n",
                    "",
                    {"probe", "--address", "584"},
                    0,
                    "584 found, calibration 2\\d\\d\\d ms, 895 KHz class, 874 conversions/s\n",
                    {}},
        CommandCase{"ProbeFindsNothingThere",
                    "address = 584\n",
                    "",
                    {"probe"},
                    1,
                    "560 not found\n",
                    {"adc786 probe: no Model 786 found and calibrated at 560", "probe --all"}},
        CommandCase{"ProbeAllWithTheBoardAtOneAddress",
                    "address = 584\nclock = 895kHz\ncalibration_ms = 2000\n",
                    "",
                    {"probe", "--all"},
                    0,
                    kAllButThe584,
                    {}},
        CommandCase{"ProbeAllWithNoBoard",
                    "address = none\n",
                    "",
                    {"probe", "--all"},
                    1,
                    kAllNotFound,
                    {"no Model 786 found and calibrated at any address"}},
        CommandCase{"ProbeAddressFromTheSettings",
                    "address = 600\n",
                    Settings(1, {0}, 0, 1000, 1, 600),
                    {"probe"},
                    0,
                    "600 found, .*\n",
                    {}},
        CommandCase{"ProbeInvalidSettingsAddress",
                    kBoard,
                    Settings(1, {0}, 0, 1000, 1, 123),
                    {"probe"},
                    1,
                    "",
                    {"123 in 786ewin.cfg is not a board address"}},
        CommandCase{"ProbeNotABoardAddress", kBoard, "", {"probe", "--address", "123"}, 1, "", {"--address"}},
        CommandCase{"ProbeAddressOrAll", kBoard, "", {"probe", "--address", "560", "--all"}, 1, "", {"--all"}},
        // read
        CommandCase{"ReadCountPrintsThemAndTheStatistics",
                    kBoard,
                    "",
                    {"read", "--count", "100"},
                    0,
                    Repeat(kReading1250, 100),
                    With({"100 readings in "}, kStatistics)},
        CommandCase{"ReadCsvOnASubChannel",
                    kBoard,
                    "",
                    {"read", "--count", "3", "--format", "csv", "--sub", "1", "--range", "bipolar"},
                    0,
                    "# adc786: read\n# start: "
                    "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d\n"
                    "# address: 560\n# clock: 3\\.58 MHz class\n# range: bipolar\n# averaging: 1\n"
                    "# interval: 0 ms\n# code: 1 \\(channel 0, sub-channel 1\\)\nreading,time_s,code_1_mV\n"
                    "1,0\\.\\d{6},-2500\\.000\n2,0\\.\\d{6},-2500\\.000\n3,0\\.\\d{6},-2500\\.000\n"
                    "# stats: code=1 n=3 mean_mV=-2500\\.000000 sd_uV=0\\.000 sd_counts=0\\.000 .* failed=0\n"
                    "# end: 3 readings \\(complete\\)\n",
                    {"3 readings in "}},
        CommandCase{
            "ReadUnipolarAveragedOnChannelOne",
            "noise_uv = 0\ninput.18 = dc 2.5\n",
            "",
            {"read", "--count", "2", "--range", "unipolar", "--averaging", "4", "--channel", "1", "--sub", "2"},
            0,
            Repeat(" *\\d+\\.\\d{6}   2500\\.000\n", 2),
            {"2 readings in "}},
        CommandCase{"ReadForSecondsAtAnInterval",
                    kBoard,
                    "",
                    {"read", "--seconds", "0.5", "--interval", "100"},
                    0,
                    "( *0\\.\\d{6}   1250\\.000\n){3,5}",
                    {"readings in 0.5"}},
        CommandCase{"ReadConverterStops",
                    "fault = stop_after 50\n",
                    "",
                    {"read"},
                    3,
                    Repeat(" *\\d+\\.\\d{6} +-?\\d+\\.\\d{3}\n", 50),
                    {"50 readings in ", "the converter at address 560 stopped answering"}},
        CommandCase{
            "ReadNoBoard", "address = none\n", "", {"read"}, 1, "", {"no Model 786 answers at address 560"}},
        CommandCase{"ReadChannelOutOfRange", kBoard, "", {"read", "--channel", "2"}, 1, "", {"--channel"}},
        CommandCase{"ReadCountOrSeconds",
                    kBoard,
                    "",
                    {"read", "--count", "1", "--seconds", "1"},
                    1,
                    "",
                    {"--count excludes --duration"}},
        // scan
        CommandCase{"ScanTextFromTheSettings", kBoard, kTwoPoints, {"scan"}, 0, kTwoPointLines, {}},
        CommandCase{"ScanTextFromTheSettingsTable",
                    kBoard,
                    Settings(2, {1, 0, 3}, 150, 1.0, 3),
                    {"scan", "--points", "2"},
                    0,
                    kTwoPointLines,
                    {}},
        CommandCase{"ScanRateAboveTheMaximum",
                    kBoard,
                    "",
                    {"scan", "--rate", "2000"},
                    1,
                    "",
                    {"a scan rate of 2000 Hz is above the maximum of 1000 Hz", "--rate max"}},
        CommandCase{"ScanSettingsRateAboveTheMaximum",
                    kBoard,
                    Settings(2, {1, 0}, 150, 1000, 3),
                    {"scan"},
                    1,
                    "",
                    {"1000 Hz (from 786ewin.cfg) is above the maximum of 3.320 Hz", "--rate max"}},
        CommandCase{"ScanDelayBelowTheSettlingTimeWarns",
                    kBoard,
                    "",
                    {"scan", "--codes", "0,1", "--rate", "max", "--scans", "2", "--delay", "0"},
                    0,
                    "1 .*\n2 .*\n",
                    {"warning: a delay of 0 ms between data points is below the settling time of 142 ms",
                     "will not have settled", "--delay 142 avoids it"}},
        CommandCase{"ScanOnePointNeedsNoDelay",
                    kBoard,
                    "",
                    {"scan", "--codes", "3", "--scans", "2"},
                    0,
                    "1       625\\.000\n2       625\\.000\n",
                    {}},
        CommandCase{"ScanStoppedByTheDigitalInput",
                    "digital_input = after 7\n",
                    "",
                    {"scan", "--codes", "0", "--scans", "100", "--rate", "max"},
                    2,
                    "(\\d+ .*\n){6}",
                    {"stopped by the digital input: 6 of 100 scans completed, written to standard output"}},
        CommandCase{"ScanConverterStops",
                    "fault = stop_after 11\n",
                    "",
                    {"scan", "--codes", "0", "--scans", "100", "--rate", "max"},
                    3,
                    "(\\d+ .*\n){10}",
                    {"the converter stopped answering: 10 of 100 scans completed"}},
        CommandCase{"ScanNoBoard",
                    "address = none\n",
                    "",
                    {"scan"},
                    1,
                    "",
                    {"adc786 scan: no Model 786 answers at address 560"}},
        CommandCase{"ScanCodesOutOfRange", kBoard, "", {"scan", "--codes", "0-40"}, 1, "", {"--codes"}},
        // Values that could never end a run, or that were taken without a word.
        CommandCase{"ScanRateTooLowForTheClock",
                    kBoard,
                    "",
                    {"scan", "--rate", "4.9e-324", "--scans", "3"},
                    1,
                    "",
                    {"--rate: a rate in Hz of at least 1e-09 (a scan every 31.7 years), or max"}},
        CommandCase{"ScanRateNotFinite",
                    kBoard,
                    "",
                    {"scan", "--rate", "inf"},
                    1,
                    "",
                    {"--rate: a rate in Hz of at least 1e-09"}},
        CommandCase{"ScanNoScans", kBoard, "", {"scan", "--scans", "0"}, 1, "", {"--scans: at least 1 scan"}},
        CommandCase{"ScanEmptyDelay",
                    kBoard,
                    "",
                    {"scan", "--delay", ""},
                    1,
                    "",
                    {"--delay: expected a whole number of milliseconds"}},
        CommandCase{"ScanCodeAboveTheLast",
                    kBoard,
                    "",
                    {"scan", "--codes", "32"},
                    1,
                    "",
                    {"--codes: expected a control code 0..31 at \"32\""}},
        CommandCase{"ScanCodeWithLeadingZeros",
                    kBoard,
                    "",
                    {"scan", "--codes", "00001"},
                    1,
                    "",
                    {"--codes: expected a control code 0..31 at \"00001\""}},
        CommandCase{"ScanDurationNotATime",
                    kBoard,
                    "",
                    {"scan", "--duration", "nan"},
                    1,
                    "",
                    {"--duration: expected a time such as 90s"}},
        CommandCase{"ScanDurationShorterThanAPeriod",
                    kBoard,
                    "",
                    {"scan", "--codes", "0", "--rate", "2", "--duration", "0.4s"},
                    1,
                    "",
                    {"a --duration of 0.4 s is shorter than one scan period (0.5 s at 2 Hz)"}},
        CommandCase{"ScanLengthsExcludeEachOther",
                    kBoard,
                    "",
                    {"scan", "--scans", "5", "--continuous"},
                    1,
                    "",
                    {"--scans excludes --continuous"}},
        // Without a settings file the rate is the default, and said to be.
        CommandCase{"ScanDefaultRateAboveTheMaximum",
                    kBoard,
                    "",
                    {"scan", "--codes", "0,1", "--delay", "150"},
                    1,
                    "",
                    {"a scan rate of 1000 Hz (the default) is above the maximum of 3.320 Hz"}},
        // A repeated code's later columns are numbered, so that each has a name.
        CommandCase{
            "ScanCsvColumnsAreUnique",
            kBoard,
            "",
            {"scan", "--codes", "0,1,0", "--delay", "150", "--rate", "max", "--scans", "1", "--format", "csv"},
            0,
            "(# .*\n){10}scan,time_s,code_0_mV,code_1_mV,code_0_mV_2\n"
            "1,0\\.000000,1250\\.000,-2500\\.000,1250\\.000\n"
            "# stats: code=0 n=1 mean_mV=1250\\.000000 .*\n# stats: code=1 n=1 .*\n# stats: code=0 n=1 .*\n"
            "# end: 1 scans \\(complete\\)\n",
            {}},
        // --duration: the scans that start within it; the csv says how many.
        CommandCase{"ScanForADuration",
                    kBoard,
                    "",
                    {"scan", "--codes", "0", "--rate", "20", "--duration", "0.5s", "--format", "csv"},
                    0,
                    "(# .*\n){9}# scans: 10\nscan,time_s,code_0_mV\n(\\d+,\\d\\.\\d{6},1250\\.000\n){10}"
                    "# stats: code=0 n=10 mean_mV=1250\\.000000 sd_uV=0\\.000 .* failed=0\n"
                    "# end: 10 scans \\(complete\\)\n",
                    {}},
        // A run until stopped ends at the digital input or a silent converter.
        CommandCase{"ScanContinuousStoppedByTheDigitalInput",
                    "digital_input = after 7\n",
                    "",
                    {"scan", "--codes", "0", "--rate", "max", "--continuous", "--format", "csv"},
                    2,
                    "(# .*\n){9}# scans: until stopped\n.*\n(\\d+,.*\n){6}"
                    "# stats: code=0 n=6 .*\n# end: 6 scans \\(stopped by the digital input\\)\n",
                    {"stopped by the digital input: 6 scans completed, written to standard output"}},
        CommandCase{"ScanContinuousConverterStops",
                    "fault = stop_after 11\n",
                    "",
                    {"scan", "--codes", "0", "--rate", "max", "--continuous", "--format", "csv"},
                    3,
                    "(# .*\n){10}.*\n(\\d+,.*\n){10}# stats: code=0 n=10 .*\n"
                    "# end: 10 scans \\(the converter stopped answering\\)\n",
                    {"the converter stopped answering: 10 scans completed"}},
        CommandCase{"ScanRateNotANumber", kBoard, "", {"scan", "--rate", "fast"}, 1, "", {"--rate"}},
        CommandCase{"ScanUnknownOption", kBoard, "", {"scan", "--bogus"}, 1, "", {"--bogus"}},
        CommandCase{"UnknownCommand", kBoard, "", {"scna"}, 1, "", {"'scna' is not a command"}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// --- csv: the comment lines, the header row, the grid, settled values ---

TEST(ScriptedScan, CsvHasItsCommentsHeaderAndFourSettledColumns) {
  // Runs four codes into a csv file and checks it from top to bottom: comment lines, header, then
  // every row against its grid time and the known input levels.
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0-3", "--rate", "max", "--scans", "4", "--delay", "150", "--format",
                         "csv", "--output", "run.csv", "--quiet"});
  ASSERT_EQ(result.status, 0) << result.err;
  // With --output the data goes to the file, and with --quiet nothing else is due on either stream
  // except reports of late scans.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(WithoutLateScans(result.err), "");
  const std::string text = WithoutLateScans(folder.Read("run.csv"));
  // Taken from the file as written, because the text above has already lost its late lines. It
  // decides below whether the upper bound on the start times applies.
  const bool late = folder.Read("run.csv").find("\n# late: ") != std::string::npos;
  const std::vector<std::string> lines = Lines(text);
  // Eleven lines are the two checked singly plus the nine compared as a block. The assertion keeps
  // the indexing and the iterator range below within the vector.
  ASSERT_GE(lines.size(), 11u) << text;
  EXPECT_EQ(lines[0], "# adc786: scan");
  // The twelve characters after the T are a time with milliseconds, such as 13:05:09.250, followed
  // by the offset from UTC. The value itself is the moment of the run and cannot be compared.
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex("# start: \\d{4}-\\d\\d-\\d\\dT[0-9:.]{12}[+-]\\d\\d:\\d\\d")))
      << lines[1];
  // 4 x (0.150 + 1/3500 + 0.0003) s a scan.
  const std::vector<std::string> rest{"# address: 560",
                                      "# clock: 3.58 MHz class",
                                      "# range: bipolar",
                                      "# averaging: 1",
                                      "# rate: 1.660184 Hz",
                                      "# delay: 150 ms",
                                      "# codes: 0 1 2 3",
                                      "# scans: 4",
                                      "scan,time_s,code_0_mV,code_1_mV,code_2_mV,code_3_mV"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 11), rest);
  // How the run ended, last.
  EXPECT_EQ(lines.back(), "# end: 4 scans (complete)");
  const auto rows = CsvRows(text);
  // The comment lines are not among the rows: one header row and four scans make five.
  ASSERT_EQ(rows.size(), 5u);
  // Starting at 1 skips the header and makes the index equal to the scan number printed in the
  // first column.
  for (size_t s = 1; s < rows.size(); ++s) {
    // Scan number, time and four values. Asserted because the cells are indexed below.
    ASSERT_EQ(rows[s].size(), 6u);
    EXPECT_EQ(rows[s][0], std::to_string(s));
    // Each scan's own start: never before its grid time; on a quiet machine
    // within microseconds of it, on a busy one (a whole test suite at once)
    // later, and then told as late.
    EXPECT_GE(std::stod(rows[s][1]), (s - 1) / 1.6601842 - 2e-6);
    if (!late) {
      // The 0.06 s is about a tenth of the 0.602 s period, so a scan that slipped by a whole
      // period cannot pass.
      EXPECT_NEAR(std::stod(rows[s][1]), (s - 1) / 1.6601842, 0.06);
    }
    // Column 2 + p holds code p, because the codes were given as 0-3. Neighbouring inputs lie far
    // apart, 1250 and -2500 mV for codes 0 and 1, so a value read before the input had settled
    // would miss the 0.02 mV tolerance.
    for (size_t p = 0; p < 4; ++p) EXPECT_NEAR(std::stod(rows[s][2 + p]), kInputMv[p], 0.02) << s << "," << p;
  }
}

// --- files: --force, and files that cannot be written ---------------------

TEST(ScriptedScan, AnExistingFileIsReplacedOnlyWithForce) {
  // Both runs share one folder, so the second meets the very file that made the first one stop.
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  folder.Write("run.txt", "keep me\n");
  const std::vector<std::string> args{"scan", "--codes", "0", "--scans", "2", "--output", "run.txt"};
  CommandResult result = RunAdc786(folder, args);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("run.txt already exists; give --force"), std::string::npos) << result.err;
  // The refusal must come before the file is opened for writing, since opening it with truncation
  // would already have lost the old text.
  EXPECT_EQ(folder.Read("run.txt"), "keep me\n");

  // A copy with one option more, so --force is the sole difference between the refused run and the
  // accepted one.
  std::vector<std::string> forced = args;
  forced.push_back("--force");
  result = RunAdc786(folder, forced);
  EXPECT_EQ(result.status, 0) << result.err;
  // An exact comparison: the old text must be gone, neither kept in front of the new lines nor
  // left over behind them.
  EXPECT_EQ(folder.Read("run.txt"), "1      1250.000\n2      1250.000\n");
}

struct UnwritableCase {
  const char* name;
  bool asNobody;  // as an unprivileged user, in a folder it may not write
  // Passed on the command line as it stands and expected again, in the same form, in the error
  // message.
  const char* output;
};
void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }
class UnwritableOutput : public ::testing::TestWithParam<UnwritableCase> {};

// Covers three ways an output path can be unusable. The scan itself would succeed on this board,
// so the failure comes from the path.
TEST_P(UnwritableOutput, IsRefusedBeforeTheRunAndLeavesNothing) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  // Root may write to a folder whatever its mode bits say, so the read-only case means something
  // only under another user.
  if (GetParam().asNobody) {
    // Without the tool there is no way here to change the user, so the case is skipped and not
    // counted as a failure.
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    // Mode 0555 gives nobody write permission but lets everyone enter and list the folder. The
    // umask can take bits away but not add any, so the folder cannot end up writable.
    ASSERT_EQ(::mkdir(folder.PathOf("locked").c_str(), 0555), 0);
    // The prefix goes before the program, which then runs with this user and group. Dropping the
    // supplementary groups keeps a group of the calling user from granting access.
    options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0", "--scans", "2", "--output", GetParam().output}, options);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find(std::string("adc786 scan: cannot write ") + GetParam().output), std::string::npos)
      << result.err;
  // A single line means that neither a progress line nor a closing message of a run was printed
  // beside the error.
  EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
  EXPECT_EQ(result.out, "");
  if (GetParam().asNobody) {
    // Catches a file created before the failure was noticed, for example an empty or temporary
    // one.
    EXPECT_TRUE(std::filesystem::is_empty(folder.PathOf("locked")));
  }
}

// The "." case names the folder itself, which exists but cannot be opened as a file for writing.
// "nowhere" is not created by the test, so its path fails on the missing folder.
INSTANTIATE_TEST_SUITE_P(Files, UnwritableOutput,
                         ::testing::Values(UnwritableCase{"MissingFolder", false, "nowhere/run.txt"},
                                           UnwritableCase{"AFolder", false, "."},
                                           UnwritableCase{"ReadOnlyFolderAsNobody", true, "locked/run.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Ctrl+C -------------------------------------------------------------

// True once the progress line shows a completed scan.
bool ShowsScansDone(const std::string& err) {
  // The first digit must not be 0, so a line for scan 0 does not count. The total of 1000 is tied
  // to the --scans 1000 of the test below; change both together.
  return std::regex_search(err, std::regex("scan [1-9]\\d* of 1000, elapsed"));
}

// The signal is sent when the program itself shows a completed scan, not after a fixed wait, so
// there is at least one scan to write however slow the machine is.
TEST(ScriptedStop, CtrlCInARunWritesTheCompletedScans) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  // The callback below waits for the progress line and the last check looks for its wiping, so
  // standard error is attached to a terminal here.
  options.stderrOnTerminal = true;
  // Called with the error text so far. It answers false until a scan is done, and true once it has
  // sent the signal.
  options.onError = [](pid_t pid, const std::string& err) {
    if (!ShowsScansDone(err)) return false;
    ::kill(pid, SIGINT);
    return true;
  };
  // Two codes at 150 ms allow 3.320 Hz at most, so a rate of 3 is accepted. A thousand scans would
  // take over five minutes, so the run cannot finish before the signal arrives.
  const CommandResult result = RunAdc786(folder,
                                         {"scan", "--codes", "0,1", "--delay", "150", "--rate", "3", "--scans",
                                          "1000", "--format", "csv", "--output", "run.csv"},
                                         options);
  ASSERT_FALSE(result.timedOut);
  // 130 is the shell convention of 128 plus the signal number, and SIGINT is 2.
  EXPECT_EQ(result.status, 130) << result.err;
  const long completed = CompletedIn(result.err);
  EXPECT_NE(result.err.find("stopped by Ctrl+C: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("scans completed, written to run.csv"), std::string::npos) << result.err;
  // This also rejects the -1 of a missing message, and so keeps the conversion to an unsigned size
  // below valid.
  ASSERT_GE(completed, 1) << result.err;
  EXPECT_LT(completed, 1000);
  const std::string text = folder.Read("run.csv");
  // The file must hold as many scans as the message claims, plus the header row. A scan cut off
  // halfway would give a row too many.
  EXPECT_EQ(CsvRows(text).size(), static_cast<size_t>(completed) + 1) << text;
  EXPECT_EQ(Lines(text).back(), "# end: " + std::to_string(completed) + " scans (stopped by Ctrl+C)") << text;
  // The progress line was wiped before the message: blanks over it, then a carriage return.
  const size_t message = result.err.find("adc786 scan: stopped");
  // Without the message there is no position to cut at, and the text before it could not be
  // examined.
  ASSERT_NE(message, std::string::npos);
  // The pattern is tied to the end of the text before the message. The second carriage return
  // matters as much as the blanks: it puts the message at the start of the line.
  EXPECT_TRUE(std::regex_search(result.err.substr(0, message), std::regex("\r {30,}\r$"))) << result.err;
}

// A stop in the search of all addresses (none has a board), in the
// calibration (which never ends on this board) or in an endless read ends
// the command at once with 130; the read keeps its figures.
TEST(ScriptedStop, CtrlCInASearchACalibrationOrAReadEndsWith130) {
  struct Case {
    const char* board;
    std::vector<std::string> args;
    // Given the standard output so far, tells whether the run has got far enough to be
    // interrupted. Both probe cases answer true at once, because they have no output to wait for.
    std::function<bool(const std::string& out)> ready;
  };
  const std::vector<Case> cases{
      {"address = none\n", {"probe", "--all"}, [](const std::string&) { return true; }},
      {"fault = calibration_fails\n", {"probe"}, [](const std::string&) { return true; }},
      {kBoard, {"read"}, [](const std::string& out) { return Lines(out).size() >= 20; }}};
  for (const Case& c : cases) {
    CommandFolder folder;
    folder.Write("nt786sim.cfg", c.board);
    CommandOptions options;
    // None of these commands has to end quickly by itself, so a program that ignored the signal is
    // cut off here and reported as timed out.
    options.timeoutSeconds = 60;
    // Outlives the callback that captures it by reference, since the run ends before this loop
    // body does. It also records whether the signal was sent at all.
    bool sent = false;
    // Called repeatedly during the run. The check for the handler must come before the signal:
    // with the default action SIGINT would kill the process, and the test would not see the
    // program's own ending.
    options.whileRunning = [&](pid_t pid, const CommandResult& soFar) {
      // Once the program takes Ctrl+C itself (its handler is in place).
      if (sent || !CatchesSignal(pid, SIGINT) || !c.ready(soFar.out)) return;
      ::kill(pid, SIGINT);
      // Later calls return early because of this, so the program has to end on a single Ctrl+C.
      sent = true;
    };
    const CommandResult result = RunAdc786(folder, c.args, options);
    // If this fails, the command ended by itself or the condition was never met, and the status
    // below says nothing about Ctrl+C.
    EXPECT_TRUE(sent);
    ASSERT_FALSE(result.timedOut) << c.args[0];
    EXPECT_EQ(result.status, 130) << c.args[0] << ": " << result.err;
    // The search prints no partial list: the addresses already tried are not reported when it is
    // stopped.
    if (c.args.size() > 1 && c.args[1] == "--all") {
      EXPECT_EQ(result.out, "");
    }
    // The head of the statistics table must still appear, and the reported count must equal the
    // lines printed. If 23 readings were printed, the message has to say "23 readings in".
    if (c.args[0] == "read") {
      EXPECT_NE(result.err.find("  bits  drift uV/h  failed"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(std::to_string(Lines(result.out).size()) + " readings in"), std::string::npos)
          << result.err;
    }
  }
}

// --- the text output is the interactive export, byte for byte -------------

TEST(ScriptedScan, TextOutputIsTheInteractiveExportOfTheSameSetUp) {
  // The same string goes to both programs' folders, so a difference in output cannot come from a
  // difference in set-up.
  const std::string settings = Settings(2, {1, 0}, 150, 1.0, 3);
  TmuxSession session;
  session.WriteFile("nt786sim.cfg", kBoard);
  session.WriteFile("786ewin.cfg", settings);
  ASSERT_TRUE(session.Start());
  // Waits up to 60 seconds for a prompt before the next key is typed, so that no key reaches the
  // program ahead of its question. On failure the screen is dumped, which shows where the dialogue
  // got stuck.
  const auto expect = [&](const std::string& text) {
    ASSERT_TRUE(session.WaitForText(text, -1, -1, 60)) << "waiting for \"" << text << "\"\n" << session.Dump();
  };
  expect("3) Scanning Mode Operation");
  session.Type("3");
  // This prompt and those that follow contain the values of the settings file: 2 points, 150 ms,
  // 1.00 Hz and 3 scans. Waiting for them also proves that the file was read, so answering y keeps
  // the set-up.
  expect("data points/scan= 2 (Y/N)? ");
  session.Type("y");
  expect("average 1 samples/data point (Y/N)? ");
  session.Type("y");
  expect("interchannel delay =  150  milliseconds (Y/N)? ");
  session.Type("y");
  expect("1.00 scan rate (Y/N)? ");
  session.Type("y");
  expect("3 scans per sampling run (Y/N)? ");
  session.Type("y");
  expect("Is everything correct (Y/N)? ");
  session.Type("y");
  expect("Review or revise control codes (Y/N)? ");
  // Declining the revision leaves the codes 1 and 0 in the order of the settings file.
  session.Type("n");
  expect("press a key to start scanning, ESC to exit");
  session.Type(" ");
  expect("Do you want to save the data as a text file (Y/N)?");
  session.Type("y");
  expect("Enter the name of the text file ");
  // The name is typed with a leading blank, while the file is read back below as screen.txt.
  session.Type(" screen.txt");
  // The answers before this one are single keys; the file name has a variable length and needs
  // Enter to end it.
  session.Press("Enter");
  // The listing follows the save at once.
  expect("R to retry, ESC for menu");
  // Read after the wait above, so the save is finished and the file complete.
  const std::string exported = session.ReadFile("screen.txt");
  // One line for each of the three scans. Without this check an empty export would equal an empty
  // command output and the comparison would prove nothing.
  ASSERT_EQ(Lines(exported).size(), 3u) << exported;

  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  folder.Write("786ewin.cfg", settings);
  // No format is given here, so this run also shows that text is the default and that the scan
  // takes its whole set-up from the settings file.
  const CommandResult toStdout = RunAdc786(folder, {"scan"});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  // Compared without removing anything, so columns, padding and line ends must all agree with the
  // export.
  EXPECT_EQ(toStdout.out, exported);
  // The same set-up with the format named and a file as the target. Together the two runs cover
  // both ways the text can leave the program.
  const CommandResult toFile = RunAdc786(folder, {"scan", "--format", "text", "--output", "cli.txt"});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(folder.Read("cli.txt"), exported);
}

}  // namespace
