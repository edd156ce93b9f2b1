// The command-line options of read and scan applied to the settings on
// their own: only what was given changes, and each command's rule holds.
#include "cli/run_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
    cases.push_back({"--channel sets bit 4 and keeps the sub-channel", o,
                     [](Configuration& c) { c.channelCode = 16 + 3; }});
  }
  {
    RunOptions o;
    o.input = PolledInput{std::nullopt, 9};
    cases.push_back({"--sub sets bits 3..0 and keeps the channel", o,
                     [](Configuration& c) { c.channelCode = 9; }});
  }
  {
    RunOptions o;
    o.input = PolledInput{1, 15};
    cases.push_back({"both", o, [](Configuration& c) { c.channelCode = 31; }});
  }
  {
    RunOptions o;
    o.scan.emplace();
    cases.push_back({"a scan of one point has no delay", o,
                     [](Configuration& c) { c.interChannelDelay = 0; }});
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
    cases.push_back({"--codes wins over --points, and one code has no delay", o,
                     [](Configuration& c) { c.controlCodes[1] = 7; c.interChannelDelay = 0; }});
  }
  return cases;
}

bool Same(const Configuration& a, const Configuration& b) {
  return a.adcAddress == b.adcAddress && a.scanRate == b.scanRate && a.averaging == b.averaging &&
         a.interChannelDelay == b.interChannelDelay && a.pointsPerScan == b.pointsPerScan &&
         a.scansPerRun == b.scansPerRun && a.polarity == b.polarity &&
         a.channelCode == b.channelCode && a.controlCodes == b.controlCodes;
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
