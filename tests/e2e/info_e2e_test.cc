// adc786 info end to end on the simulated board, in each clock class: the
// board's facts as text and as JSON (read back by Python's own reader), and
// probe's exit statuses.
#include <gtest/gtest.h>

#include <string>

#include "command_run.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

CommandResult RunInfoIn(const std::string& board, const std::vector<std::string>& args,
                        const CommandOptions& options = {}) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", board);
  return RunAdc786(folder, args, options);
}

TEST(Info, TellsWhatTheBoardIsAndCanDo) {
  const CommandResult info = RunInfoIn("", {"info"});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* line : {"Model 786 at address 560\n", "clock:         3.58 MHz class (calibration 1",
                           "bipolar:       -5 V to 4.999990 V, 9.536743 uV per code, range bit 7 set (128)\n",
                           "unipolar:      0 V to 4.999996 V, 4.768372 uV per code, range bit 7 clear (0)\n",
                           "control code:  0..31, bit 4 the A/D channel 0|1, bits 3..0 the sub-channel 0..15\n",
                           "settling:      142 ms after a change of input\n",
                           "          delay 142 ms    delay 0  delay 142 ms    delay 0\n",
                           // 1 point: no delay; 1000 at most; averaging 16: 3500 / 16.
                           "       1          1000       1000         218.7      218.7\n",
                           // 2 points, averaging 1: 1 / (2 x (0.142 + 1/3500 + 0.0003)) = 3.506.
                           "       2         3.506      853.6         3.404      102.6\n",
                           "      32        0.2191      53.35        0.2127      6.414\n"})
    EXPECT_TRUE(Has(info.out, line)) << line << "\nin:\n" << info.out;
  EXPECT_EQ(info.err, "");
}

TEST(Info, JsonForProgramsInEachClockClass) {
  const struct {
    const char* board;
    const char* clock;
    int settling;
    int conversions;
  } cases[] = {{"", "3.58 MHz", 142, 3500},
               {"address = 584\nclock = 895kHz\ncalibration_ms = 2000\n", "895 KHz", 568, 874},
               {"address = 584\nclock = 224kHz\ncalibration_ms = 6000\n", "224 KHz", 2270, 218}};
  for (const auto& c : cases) {
    // Python reads the answer and prints the figures a program would take.
    CommandOptions throughPython;
    throughPython.prefix = {
        "sh", "-c",
        "\"$@\" | python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "r=[x for x in d[\"max_scan_rates\"] if x[\"points\"]==32 and x[\"averaging\"]==16]; "
        "print(d[\"address\"], d[\"clock_class\"], d[\"settling_ms\"], d[\"conversions_per_second\"], "
        "len(d[\"max_scan_rates\"]), d[\"ranges\"][0][\"volts_per_code\"], "
        "d[\"control_code\"][\"codes\"], [x[\"delay_ms\"] for x in r])'",
        "sh"};
    const std::string address = Has(c.board, "584") ? "584" : "560";
    const CommandResult json =
        RunInfoIn(c.board, {"info", "--format", "json", "--address", address}, throughPython);
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, address + " " + c.clock + " " + std::to_string(c.settling) + " " +
                            std::to_string(c.conversions) + " 24 9.536743e-06 32 [" + std::to_string(c.settling) +
                            ", 0]\n")
        << json.err;
  }
  // And python3 -m json.tool takes it as it is.
  CommandOptions throughTool;
  throughTool.prefix = {"sh", "-c", "\"$@\" | python3 -m json.tool >/dev/null && echo valid", "sh"};
  EXPECT_EQ(RunInfoIn("", {"info", "--format", "json"}, throughTool).out, "valid\n");
}

TEST(Info, EndsAsProbeDoes) {
  const CommandResult none = RunInfoIn("address = none\n", {"info"});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(Has(none.err, "adc786 info: no Model 786 answers at address 560")) << none.err;
  EXPECT_EQ(none.out, "");
  // A calibration that never ends fails after 100 s of ready waits: the
  // preparation every command shares is held to that on the fake clock
  // (src/cli/board_session_test.cc).
  const CommandResult invalid = RunInfoIn("", {"info", "--address", "123"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_TRUE(Has(invalid.err, "--address")) << invalid.err;
  CommandOptions closedOut;
  closedOut.closed = {1};
  const CommandResult closed = RunInfoIn("", {"info"}, closedOut);
  EXPECT_EQ(closed.status, 1);
  EXPECT_TRUE(Has(closed.err, "adc786 info: standard output is closed")) << closed.err;
}

}  // namespace
