// The scripted commands at their edges, end to end: started with a standard
// descriptor closed, given values that would never end a run, cut short by
// a reader that goes away or by Ctrl+C, fed control characters from their
// files and command line; and the full-screen program's own command line.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "support/temp_folder.h"

namespace {

const char* kBoard =
    "noise_uv = 0\n"
    "input.0 = dc 1.25\n"
    "input.1 = dc -2.5\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool HasControlCharacter(const std::string& text) {
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) return true;
  return false;
}

CommandResult RunFresh(const std::vector<std::string>& args, const std::string& board = kBoard,
                       const CommandOptions& options = {}) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", board);
  return RunAdc786(folder, args, options);
}

// --- descriptors 0 to 2 closed at the start ----------------------------------

// Every command whose results go to standard output fails when it was
// closed, and says so, instead of "succeeding" into nothing.
TEST(ClosedStandardOutput, EveryCommandThatWritesThereFailsAndSaysSo) {
  CommandOptions closedOut;
  closedOut.closed = {1};
  const std::vector<std::vector<std::string>> commands = {
      {"probe"}, {"read", "--count", "3"}, {"scan", "--codes", "0", "--scans", "2"}};
  for (const std::vector<std::string>& args : commands) {
    const CommandResult result = RunFresh(args, kBoard, closedOut);
    EXPECT_EQ(result.status, 1) << args[0] << ": " << result.err;
    EXPECT_TRUE(Has(result.err, "adc786 " + args[0] + ": standard output is closed")) << result.err;
  }
  // A scan into a file needs no standard output.
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  const CommandResult toFile =
      RunAdc786(folder, {"scan", "--codes", "0", "--scans", "2", "--output", "t.txt"}, closedOut);
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(Lines(folder.Read("t.txt")).size(), 2u);
}

// With standard output closed, the driver's log took descriptor 1 and
// received the readings.
TEST(ClosedStandardOutput, TheReadingsNeverReachTheDriversLog) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", std::string(kBoard) + "trace = 1\n");
  CommandOptions closedOut;
  closedOut.closed = {1};
  const CommandResult result = RunAdc786(folder, {"read", "--count", "3"}, closedOut);
  EXPECT_EQ(result.status, 1) << result.err;
  const std::string log = folder.Read("nt786lib.log");
  EXPECT_FALSE(Has(log, "1250.000")) << log;
}

// With standard error closed, the scan's temporary file took descriptor 2,
// and the warning about the delay stood above the csv header.
TEST(ClosedStandardError, NoMessageLandsInTheExport) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions closedErr;
  closedErr.closed = {2};
  const CommandResult result = RunAdc786(folder,
                                         {"scan", "--codes", "0,1", "--delay", "0", "--scans", "2", "--rate",
                                          "max", "--format", "csv", "--output", "t.csv"},
                                         closedErr);
  EXPECT_EQ(result.status, 0);
  const std::vector<std::string> lines = Lines(folder.Read("t.csv"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "# adc786: scan");
  for (const std::string& line : lines) EXPECT_FALSE(Has(line, "warning")) << line;
}

// --- read: values that would never end the run -------------------------------

TEST(ReadValues, NonFiniteAndUnfittingLengthsAreRefused) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--seconds", "nan"}, "--duration"},    {{"--seconds", "inf"}, "--duration"},
      {{"--seconds", "-inf"}, "--duration"},   {{"--seconds", "1e300"}, "--duration"},
      {{"--seconds", "1e-300"}, "--duration"}, {{"--seconds", "0"}, "above 0"},
      {{"--duration", "0s"}, "above 0"},       {{"--seconds", "-1"}, "--duration"},
      {{"--count", "0"}, "at least 1"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"read"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandOptions options;
    options.timeoutSeconds = 30;
    const CommandResult result = RunFresh(args, kBoard, options);
    EXPECT_FALSE(result.timedOut) << c.args[1];
    EXPECT_EQ(result.status, 1) << c.args[1] << ": " << result.err;
    EXPECT_TRUE(Has(result.err, c.says)) << c.args[1] << ": " << result.err;
    EXPECT_LE(result.err.size(), 200u) << result.err;  // no 300-digit bound
    EXPECT_EQ(result.out, "");
  }
}

// The last interval ends at the time asked for: with an interval far longer
// than the run, the run still ends at its --seconds.
TEST(ReadValues, TheLastIntervalEndsAtTheTimeAskedFor) {
  const CommandResult result = RunFresh({"read", "--seconds", "0.25", "--interval", "10000"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(result.err, match, std::regex("(\\d+) readings in ([0-9.]+) s"))) << result.err;
  EXPECT_EQ(match[1], "1");
  EXPECT_GE(std::stod(match[2]), 0.25);
  EXPECT_LT(std::stod(match[2]), 5.0) << "the run waited out its interval";
}

// --- a reader that goes away, a stop ----------------------------------------

// head takes three readings and leaves; the reading whose write then
// failed is no part of the statistics.
TEST(ReadStops, AReadingNeverWrittenIsNotCounted) {
  CommandOptions throughHead;
  throughHead.prefix = {"sh", "-c", "\"$0\" \"$@\" | head -n 3"};
  const CommandResult result = RunFresh({"read", "--interval", "500"}, kBoard, throughHead);
  EXPECT_EQ(Lines(result.out).size(), 3u) << result.out;
  EXPECT_TRUE(Has(result.err, "\n3 readings in ") || result.err.rfind("3 readings in ", 0) == 0) << result.err;
}

// Ctrl+C during the board search (no board: it takes its whole 10 s).
TEST(ProbeStops, StoppedByCtrlCItSaysSo) {
  bool sent = false;
  CommandOptions options;
  options.whileRunning = [&](pid_t pid, const CommandResult&) {
    if (!sent && CatchesSignal(pid, SIGINT)) sent = ::kill(pid, SIGINT) == 0;
  };
  const CommandResult result = RunFresh({"probe"}, "address = none\n", options);
  ASSERT_TRUE(sent);
  EXPECT_EQ(result.status, 130);
  EXPECT_TRUE(Has(result.err, "adc786 probe: stopped")) << result.err;
}

// --- control characters ------------------------------------------------------

// What the simulated board's file says, and what a command line names,
// reach standard error with their control characters quoted.
TEST(ControlCharacters, AreQuotedInEveryMessage) {
  const struct {
    const char* name;
    std::string board;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"clear-screen", "clock = \x1b[2J\n", {"probe"}, "'^[[2J'"},
      {"window-title", "clock = \x1b]0;owned\x07\n", {"probe"}, "'^[]0;owned^G'"},
      {"nul", std::string("clock = 4MHz\0tail\n", 18), {"probe"}, "'4MHz^@tail'"},
      {"output-name",
       kBoard,
       {"scan", "--codes", "0", "--scans", "1", "--output", "\x1b]0;owned\x07/x.txt"},
       "^[]0;owned^G/x.txt"},
      {"option-value", kBoard, {"read", "--count", "\x1b[2J"}, "not ^[[2J"},
      {"unknown-word", kBoard, {"read", "\x1b]0;owned\x07"}, "^[]0;owned^G"},
  };
  for (const auto& c : cases) {
    const CommandResult result = RunFresh(c.args, c.board);
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_TRUE(Has(result.err, c.says)) << c.name << ": " << result.err;
    EXPECT_FALSE(HasControlCharacter(result.err)) << c.name << ": " << result.err;
  }
}

// --- what a run says before it starts; --quiet, --address, -o ----------------

TEST(RunDescription, ReadAndScanSayWhatTheyReadBeforeTheyStart) {
  const CommandResult read = RunFresh({"read", "--count", "3", "--sub", "1", "--interval", "10"});
  EXPECT_EQ(read.status, 0) << read.err;
  ASSERT_FALSE(Lines(read.err).empty());
  EXPECT_EQ(Lines(read.err)[0],
            "adc786 read: code 1 (channel 0 sub 1), bipolar, averaging 1, every 10 ms, 3 readings, about 0.02 s");
  const CommandResult quiet = RunFresh({"read", "--count", "3", "--quiet"});
  // --quiet leaves out the statistics after the run too.
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");

  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  const CommandResult scan = RunAdc786(
      folder, {"scan", "--codes", "0-3", "--rate", "1.5", "--scans", "2", "--delay", "150", "-o", "run.txt"});
  EXPECT_EQ(scan.status, 0) << scan.err;
  // The line before the run, and after it the statistics' table: a head
  // and a row a code.
  const std::vector<std::string> scanErr = Lines(scan.err);
  ASSERT_EQ(scanErr.size(), 6u) << scan.err;
  EXPECT_EQ(scanErr[0],
            "adc786 scan: 4 points (code 0: channel 0 sub 0, code 1: channel 0 sub 1, code 2: channel 0 sub 2, "
            "code 3: channel 0 sub 3), bipolar, averaging 1, 1.5 scans/s, 2 scans, about 1 s");
  EXPECT_EQ(scanErr[1].rfind("code          n        mean mV", 0), 0u) << scanErr[1];
  EXPECT_EQ(scanErr[3].rfind("   1          2   -2500.000000", 0), 0u) << scanErr[3];
  EXPECT_EQ(Lines(folder.Read("run.txt")).size(), 2u);
  EXPECT_FALSE(folder.Exists("-o"));
  const CommandResult quietScan = RunAdc786(folder, {"scan", "--codes", "0", "--scans", "1", "--quiet"});
  EXPECT_EQ(quietScan.status, 0);
  EXPECT_EQ(quietScan.err, "");
  EXPECT_EQ(quietScan.err, "");
}

TEST(RunDescription, ReadAndScanTakeTheAddress) {
  const char* at584 = "address = 584\nnoise_uv = 0\ninput.0 = dc 1.25\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"read", "--address", "584", "--count", "1"},
                                             {"scan", "--address", "584", "--codes", "0", "--scans", "1"}}) {
    const CommandResult there = RunFresh(args, at584);
    EXPECT_EQ(there.status, 0) << args[0] << ": " << there.err;
    EXPECT_TRUE(Has(there.out, "1250.000")) << there.out;
    std::vector<std::string> at560 = args;
    at560[2] = "560";
    const CommandResult notThere = RunFresh(at560, at584);
    EXPECT_EQ(notThere.status, 1);
    EXPECT_TRUE(Has(notThere.err, "no Model 786 answers at address 560")) << notThere.err;
    std::vector<std::string> invalid = args;
    invalid[2] = "564";
    const CommandResult refused = RunFresh(invalid, at584);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, "--address: not a board address")) << refused.err;
  }
}

// --- one set of options ---------------------------------------------------------

// The options several commands take read the same in each: the address in
// hex as the board's manual gives it, serve's too; read's --duration with a
// unit; short names; and an option the command does not take answered with
// the name it has there, or the command that takes it.
TEST(OneSetOfOptions, TheSameNamesAndValuesInEveryCommand) {
  const char* at584 = "address = 584\nnoise_uv = 0\ninput.0 = dc 1.25\n";
  const CommandResult hex = RunFresh({"read", "-a", "0x248", "-n", "1", "-q"}, at584);
  EXPECT_EQ(hex.status, 0) << hex.err;
  EXPECT_TRUE(Has(hex.out, "1250.000")) << hex.out;
  const CommandResult scan = RunFresh({"scan", "-a", "0x248", "-C", "0", "-n", "2", "-O", "csv", "-q"}, at584);
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_TRUE(Has(scan.out, "# address: 584")) << scan.out;
  EXPECT_EQ(scan.err, "");
  const CommandResult serve = RunFresh({"serve", "--address", "0x230", "--listen", "127.0.0.1:0"}, at584);
  EXPECT_EQ(serve.status, 1);
  EXPECT_TRUE(Has(serve.err, "no Model 786 answers at address 560")) << serve.err;
  // read's --codes is its one input's code: 19 is channel 1, sub-channel 3.
  const CommandResult code = RunFresh({"read", "-C", "19", "-n", "1"});
  EXPECT_EQ(code.status, 0) << code.err;
  EXPECT_TRUE(Has(code.err, "code 19 (channel 1 sub 3)")) << code.err;
  const CommandResult two = RunFresh({"read", "-C", "1,2", "-n", "1"});
  EXPECT_EQ(two.status, 1);
  EXPECT_TRUE(Has(two.err, "read takes one code")) << two.err;
  const CommandResult timed = RunFresh({"read", "--duration", "0.3s", "--interval", "100", "-q"});
  EXPECT_EQ(timed.status, 0) << timed.err;
  EXPECT_GE(Lines(timed.out).size(), 2u) << timed.out;

  const struct {
    std::vector<std::string> args;
    const char* says;
  } misplaced[] = {
      {{"scan", "--seconds", "5"}, "adc786 scan: --seconds is not an option of scan; did you mean --duration?"},
      {{"probe", "--interval", "5"}, "adc786 probe: --interval is not an option of probe; read takes it"},
      {{"info", "--codes", "0"}, "adc786 info: --codes is not an option of info; read, scan, "},
  };
  for (const auto& c : misplaced) {
    const CommandResult result = RunFresh(c.args);
    EXPECT_EQ(result.status, 1) << c.args[1];
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_TRUE(Has(result.err, c.says)) << result.err;
  }
  // A rate out of reach for the delay between the points names the delay
  // that would allow it.
  const CommandResult rate = RunFresh({"scan", "-C", "0-3", "--rate", "10", "--delay", "150", "-n", "2"});
  EXPECT_EQ(rate.status, 1);
  EXPECT_TRUE(Has(rate.err, "give --rate max or a rate of at most 1.660, or lower --delay to 24 ms or less"))
      << rate.err;
  // The commands named are those of the command table.
  const CommandResult typo = RunFresh({"scna"});
  EXPECT_EQ(typo.status, 1);
  for (const char* name : {"probe, read, scan, info, serve", "config", "plot", "stats", "watch"})
    EXPECT_TRUE(Has(typo.err, name)) << typo.err;
}

// --- --help ---------------------------------------------------------------------

// Each command's help reads cleanly at 80 columns, says an exclusion in
// words, and lists only the exit reasons of that command.
TEST(CommandHelp, ReadsCleanlyAndListsItsOwnExitReasons) {
  const struct {
    const char* command;
    std::vector<std::string> has;
    std::vector<std::string> hasNot;
  } cases[] = {
      {"probe",
       {"(not with --all or --remote)", "(not with --address or --remote)", "--remote HOST[:PORT]",
        "(not with --address or --all)", "4 the connection"},
       {"file not writable", "digital input", "3 the converter"}},
      {"read",
       {"(not with --duration)", "-q,--quiet", "-n,--count N", "-a,--address N", "3 the converter",
        "--remote HOST[:PORT]", "4 the connection"},
       {"file not writable", "digital input"}},
      {"scan",
       {"(not with --points)", "-o,--output FILE", "-O,--format", "-C,--codes", "-n,--scans N", "-q,--quiet",
        "-a,--address N", "2 stopped by the board's digital input", "--remote HOST[:PORT]",
        "(not with --address)"},
       {}},
      {"info",
       {"--format text|json", "--address N", "--remote HOST[:PORT]"},
       {"file not writable", "digital input", "3 the converter"}},
  };
  for (const auto& c : cases) {
    const CommandResult help = RunFresh({c.command, "--help"});
    EXPECT_EQ(help.status, 0) << c.command;
    EXPECT_FALSE(Has(help.out, "Excludes")) << help.out;
    // The words as they read, across the lines they are wrapped on.
    const std::string words = std::regex_replace(help.out, std::regex("\\s+"), " ");
    for (const std::string& text : c.has)
      EXPECT_TRUE(Has(words, text)) << c.command << ": " << text << "\n" << help.out;
    for (const std::string& text : c.hasNot)
      EXPECT_FALSE(Has(words, text)) << c.command << ": " << text << "\n" << help.out;
    for (const std::string& line : Lines(help.out)) EXPECT_LE(line.size(), 80u) << c.command << ": " << line;
  }
}

// --- the full-screen program's command line ----------------------------------

TEST(ProgramCommandLine, HelpAndVersionAnswerAndAnythingElseIsRefused) {
  for (const char* help : {"-h", "--help"}) {
    const CommandResult result = RunFresh({help});
    EXPECT_EQ(result.status, 0) << help;
    EXPECT_TRUE(Has(result.out, "Usage: adc786")) << help << ": " << result.out;
  }
  const CommandResult version = RunFresh({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("adc786 ", 0), 0u) << version.out;

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"-x"}, {"--help", "--bogus"}, {"--version", "extra"}}) {
    const CommandResult result = RunFresh(args);
    EXPECT_EQ(result.status, 1) << args.back();
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_TRUE(Has(result.err, "'" + args.back() + "'")) << result.err;
    EXPECT_FALSE(Has(result.out, "Failed to get a handle")) << result.out;
  }
}

}  // namespace
