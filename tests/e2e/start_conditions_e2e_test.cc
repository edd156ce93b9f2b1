// Runs of read and scan that start on a condition, end to end on a
// simulated board whose input 0 is a sine: at a time of day (asleep, said
// on standard error, ended by Ctrl+C), in bursts every period appended to
// one output, and when a value crosses a level with the values from before
// it kept; and conditions that can never be met refused before the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"

namespace {

// 2 V at 2 Hz: it crosses 1000 mV going up twice a second.
constexpr const char* kSine = "noise_uv = 0\ninput.0 = sine 2 2\n";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The data rows (not '#', not the header row), split at commas.
std::vector<std::vector<std::string>> Rows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(csv)) {
    if (line.empty() || line[0] == '#' || line[0] == 's' || line[0] == 'r') continue;
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

CommandResult RunOnTheSine(const std::vector<std::string>& args, const CommandOptions& options = {}) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kSine);
  return RunAdc786(folder, args, options);
}

// The first value is the one that crossed, the ones before it were at or
// below the level, numbered up to 0 at times before 0; for scan and read.
TEST(StartWhen, TheFirstValueIsTheOneThatCrossedAndThePreOnesComeBefore) {
  const struct {
    std::vector<std::string> args;
    size_t valueField;
  } cases[] = {
      {{"scan", "-C", "0", "--rate", "20", "-n", "4", "-O", "csv", "-q", "--start-when", "0", "above", "1000",
        "--pre", "3"},
       2},
      {{"read", "-n", "4", "--interval", "20", "-O", "csv", "-q", "--start-when", "0", "above", "1000", "--pre",
        "3"},
       2},
  };
  for (const auto& c : cases) {
    const CommandResult result = RunOnTheSine(c.args);
    ASSERT_EQ(result.status, 0) << c.args[0] << ": " << result.err;
    EXPECT_TRUE(Has(result.out, "# started: when code 0 went above 1000 mV, with up to 3 ")) << result.out;
    const auto rows = Rows(result.out);
    ASSERT_EQ(rows.size(), 7u) << result.out;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(rows[i][0], std::to_string(i - 2)) << result.out;
    EXPECT_GT(std::stod(rows[3][c.valueField]), 1000.0) << result.out;
    EXPECT_LE(std::stod(rows[2][c.valueField]), 1000.0) << result.out;
    EXPECT_EQ(std::stod(rows[3][1]), 0.0) << result.out;
    EXPECT_LT(std::stod(rows[0][1]), 0.0) << result.out;
    if (c.args[0] == std::string("scan")) {
      EXPECT_TRUE(Has(result.out, "# end: 7 scans (complete)\n")) << result.out;
    }
  }
}

TEST(StartConditions, OnesThatCanNeverBeMetAreRefusedBeforeTheRun) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"scan", "-C", "0", "-n", "3", "--start-when", "0", "above", "6000"}, "can never go above 6000 mV"},
      // The level is in the run's units.
      {{"read", "-n", "3", "--units", "uV", "--start-when", "0", "below", "-5000000"}, "never go below -5000 mV"},
      {{"scan", "-C", "0", "-n", "3", "--units", "V", "--start-when", "0", "above", "6"},
       "can never go above 6000 mV"},
      {{"read", "-n", "3", "--start-when", "0", "below", "-5000"}, "can never go below -5000 mV"},
      {{"scan", "-C", "0", "-n", "3", "--range", "unipolar", "--start-when", "0", "below", "-1"},
       "can never go below"},
      {{"scan", "-C", "0", "-n", "3", "--start-when", "5", "above", "0"}, "code 5 is not one the run reads"},
      {{"scan", "-C", "0", "--rate", "10", "-n", "20", "--every", "1s"}, "--every 1 s is shorter than one burst"},
      {{"read", "--every", "10s"}, "--every needs each burst's length"},
      {{"scan", "-C", "0", "-n", "3", "--pre", "4"}, "--pre keeps values from before a --start-when crossing"},
      {{"scan", "-C", "0", "-n", "3", "--at", "2001-01-01T00:00"}, "has passed already"},
      {{"read", "-n", "3", "--at", "24:00"}, "a time of day such as 02:00"},
      {{"read", "-n", "3", "--start-when", "0", "sideways", "1"}, "CODE above|below LEVEL"},
  };
  for (const auto& c : cases) {
    const CommandResult result = RunOnTheSine(c.args);
    EXPECT_EQ(result.status, 1) << c.says << ": " << result.err;
    EXPECT_TRUE(Has(result.err, c.says)) << c.says << "\nin:\n" << result.err;
    EXPECT_EQ(result.out, "") << c.says;
  }
}

// Bursts go on until stopped, each after its own comment line, under one
// header and above one end line.
TEST(Every, BurstsAreAppendedEachWithItsOwnLineUntilStopped) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan", "-C", "0", "--rate", "10", "-n", "2", "--every", "1s", "-O", "csv",
                                 "-q"},
        std::vector<std::string>{"read", "-n", "2", "--every", "1s", "-O", "csv", "-q"}}) {
    CommandOptions options;
    bool sent = false;
    options.whileRunning = [&sent](pid_t pid, const CommandResult& soFar) {
      // Once burst 3 has a row: each of the three then has one at least.
      if (!sent && std::regex_search(soFar.out, std::regex("# burst 3: [^\n]*\n[^#\n]+\n"))) {
        ::kill(pid, SIGINT);
        sent = true;
      }
    };
    const CommandResult result = RunOnTheSine(args, options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 130) << args[0] << ": " << result.err;
    const std::string& out = result.out;
    EXPECT_TRUE(Has(out, "# started: a burst every 1 s\n")) << out;
    for (const char* burst : {"# burst 1: ", "# burst 2: ", "# burst 3: "}) EXPECT_TRUE(Has(out, burst)) << out;
    EXPECT_EQ(out.find("# adc786: "), out.rfind("# adc786: ")) << out;  // one header
    // Each burst's values count from 1.
    EXPECT_GE(Rows(out).size(), 5u) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("# burst 2: [^\n]*\n1,0\\.0"))) << out;
    if (args[0] == std::string("scan")) {
      EXPECT_TRUE(std::regex_search(out, std::regex("# end: \\d+ scans \\(stopped by Ctrl\\+C\\)\n$"))) << out;
    }
  }
}

// --at waits asleep, saying so on the progress line, and Ctrl+C ends the
// wait with 130; one a moment away starts then, and says so in the header.
TEST(At, TheWaitIsShownAndCtrlCEndsItAndTheRunStartsAtTheTime) {
  const time_t later = std::time(nullptr) + 3600;
  tm local{};
  localtime_r(&later, &local);
  char inAnHour[16];
  std::strftime(inAnHour, sizeof inAnHour, "%H:%M", &local);
  CommandOptions terminal;
  terminal.stderrOnTerminal = true;
  bool sent = false;
  terminal.onError = [&sent](pid_t pid, const std::string& err) {
    if (!Has(err, " to go")) return false;
    ::kill(pid, SIGINT);
    sent = true;
    return true;
  };
  const CommandResult waited =
      RunOnTheSine({"scan", "-C", "0", "-n", "1", "--at", inAnHour, "-O", "csv"}, terminal);
  EXPECT_TRUE(sent) << waited.err;
  EXPECT_EQ(waited.status, 130) << waited.err;
  EXPECT_TRUE(Has(waited.err, std::string("waiting until "))) << waited.err;
  EXPECT_TRUE(Has(waited.err, "stopped by Ctrl+C while waiting to start at")) << waited.err;
  EXPECT_EQ(waited.out, "");

  // A time that comes during the board's calibration of 8 s: it is read
  // as the command starts, not taken for tomorrow's once the board is ready.
  // It is whole seconds 4 s ahead or more, so that a loaded machine slow to
  // start the command cannot let it pass before it is read.
  const time_t soon = std::time(nullptr) + 5;
  localtime_r(&soon, &local);
  char when[16];
  std::strftime(when, sizeof when, "%H:%M:%S", &local);
  CommandFolder folder;
  folder.Write("nt786sim.cfg", std::string(kSine) + "calibration_ms = 8000\n");
  CommandOptions briefly;
  briefly.timeoutSeconds = 30;
  const CommandResult started = RunAdc786(folder, {"read", "-n", "2", "--at", when, "-O", "csv"}, briefly);
  EXPECT_FALSE(started.timedOut);
  EXPECT_EQ(started.status, 0) << started.err;
  EXPECT_TRUE(Has(started.err, std::string("waiting until "))) << started.err;
  EXPECT_TRUE(Has(started.out, std::string("# started: at "))) << started.out;
  EXPECT_GE(std::time(nullptr), soon);
  EXPECT_EQ(Rows(started.out).size(), 2u) << started.out;
}

}  // namespace
