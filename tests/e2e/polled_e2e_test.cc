// The polled meter end to end on the simulated board: a DC input shows its
// level in millivolts, and the sub-channel, channel and range keys change
// what is read.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/settings_text.h"
#include "tmux_session.h"

namespace {

constexpr double kTimeoutSeconds = 60;

// Inputs are control bits 4..0: channel 1 sub-channel 3 is input 19.
const char* kSimConfig =
    "clock = 3.58MHz\n"
    "noise_uv = 10\n"
    "input.0 = dc 1.25\n"
    "input.3 = dc -0.75\n"
    "input.19 = dc 2.5\n";

// True when all ten rows of the reading column hold readings within 0.5 mV
// of `millivolts`.
bool ColumnShows(const std::vector<std::string>& rows, double millivolts) {
  for (int row = 13; row <= 22; ++row) {
    double value = 0;
    if (std::sscanf(rows[static_cast<size_t>(row)].c_str() + 2, "%lf", &value) != 1) return false;
    if (std::fabs(value - millivolts) > 0.5) return false;
  }
  return true;
}

class PolledEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.WriteFile("nt786sim.cfg", kSimConfig);
    ASSERT_TRUE(session_.Start());
    // No settings file: a notice, then the menu with the defaults.
    ASSERT_TRUE(session_.WaitForText("unable to read 786EWIN.CFG file", 24, 10, kTimeoutSeconds))
        << session_.Dump();
    session_.Type(" ");
    ASSERT_TRUE(session_.WaitForText("2) Polled Mode Operation", 20, 10, kTimeoutSeconds)) << session_.Dump();
    session_.Type("2");
    ASSERT_TRUE(session_.WaitForText("POLLED  MENU   Vorlek Labs Model 786", 15, 1, kTimeoutSeconds))
        << session_.Dump();
  }

  bool WaitForColumn(double millivolts) {
    return session_.WaitFor([&](const std::vector<std::string>& rows) { return ColumnShows(rows, millivolts); },
                            kTimeoutSeconds);
  }

  void LeaveAndExit() {
    session_.Press("Escape");
    ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6, kTimeoutSeconds)) << session_.Dump();
    session_.Press("Escape");
    ASSERT_TRUE(session_.WaitForText("Do you wish to save configuration (Y/N)? ", 0, 1, kTimeoutSeconds))
        << session_.Dump();
    session_.Type("n");
    int status = -1;
    ASSERT_TRUE(session_.WaitForExit(status, kTimeoutSeconds)) << session_.Dump();
    EXPECT_EQ(status, 0);
  }

  TmuxSession session_;
};

TEST_F(PolledEndToEnd, ADcInputShowsItsLevelInMillivoltsWithItsStatistics) {
  ASSERT_TRUE(WaitForColumn(1250.0)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("P) biPolar ", 5, 5, kTimeoutSeconds)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("A/D clock 3.58 MHz", 40, 22, kTimeoutSeconds)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("Digital input off", 43, 5, kTimeoutSeconds)) << session_.Dump();
  // The block after the first full window of 200: average near the input.
  ASSERT_TRUE(session_.WaitFor(
      [](const std::vector<std::string>& rows) {
        double average = 0;
        return std::sscanf(rows[17].c_str() + 40, "Average %lf", &average) == 1 &&
               std::fabs(average - 1250.0) < 0.1 && rows[15].compare(40, 7, "Minimum") == 0;
      },
      kTimeoutSeconds))
      << session_.Dump();
  LeaveAndExit();
}

TEST_F(PolledEndToEnd, SubChannelChannelAndRangeKeysChangeWhatIsRead) {
  ASSERT_TRUE(WaitForColumn(1250.0)) << session_.Dump();

  // The line entry's first key is not part of the value.
  session_.Type("e");
  ASSERT_TRUE(session_.WaitForText("Enter sub channel ", 1, 24, kTimeoutSeconds)) << session_.Dump();
  session_.Type(" 3");
  session_.Press("Enter");
  ASSERT_TRUE(session_.WaitForText("E) External sub-channel 3 ", 5, 4, kTimeoutSeconds)) << session_.Dump();
  ASSERT_TRUE(WaitForColumn(-750.0)) << session_.Dump();

  // Unipolar: a negative input reads as 0.
  session_.Type("P");
  ASSERT_TRUE(session_.WaitForText("P) uniPolar", 5, 5, kTimeoutSeconds)) << session_.Dump();
  ASSERT_TRUE(WaitForColumn(0.0)) << session_.Dump();

  session_.Type("C");
  ASSERT_TRUE(session_.WaitForText("C) A/D input Channel    1", 5, 3, kTimeoutSeconds)) << session_.Dump();
  ASSERT_TRUE(WaitForColumn(2500.0)) << session_.Dump();
  LeaveAndExit();
}

// A terminal made too small and then large enough again shows the screen as
// the program last drew it, the texts written once at the start included.
TEST_F(PolledEndToEnd, AfterTheTerminalShrankAndGrewTheScreenIsRepainted) {
  ASSERT_TRUE(WaitForColumn(1250.0)) << session_.Dump();
  session_.Resize(60, 15);
  ASSERT_TRUE(
      session_.WaitFor([](const std::vector<std::string>& rows) { return rows.size() == 15; }, kTimeoutSeconds));
  session_.Resize(80, 25);
  auto whole = [](const std::vector<std::string>& rows) {
    return rows.size() == 25 && rows[1].compare(15, 36, "POLLED  MENU   Vorlek Labs Model 786") == 0 &&
           rows[3].compare(43, 12, "A) Averaging") == 0 && rows[5].compare(5, 11, "P) biPolar ") == 0 &&
           rows[11].compare(6, 10, "Millivolts") == 0 && rows[22].compare(40, 18, "A/D clock 3.58 MHz") == 0 &&
           rows[24].compare(0, 20, "  Press ESC for menu") == 0 && ColumnShows(rows, 1250.0);
  };
  EXPECT_TRUE(session_.WaitFor(whole, kTimeoutSeconds)) << session_.Dump();
  LeaveAndExit();
}

// A scan leaves the board on its last input; the polled meter must switch
// to its own input before it waits for settling, or its first readings are
// the transient from the scan's input and stand in the extremes for good.
TEST(PolledAfterScan, TheExtremesStayAtThePolledInputsLevel) {
  TmuxSession session;
  session.WriteFile("nt786sim.cfg", "clock = 3.58MHz\nnoise_uv = 10\ninput.0 = dc 1.25\ninput.1 = dc 0.5\n");
  // The defaults, but data point 1 reads input 1; the polled input is 0.
  SettingsText settings;
  settings.codes = {1};
  session.WriteFile("786ewin.cfg", settings.Text());
  auto expect = [&](const std::string& text, int column, int row) {
    return session.WaitForText(text, column, row, kTimeoutSeconds);
  };
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(expect("3) Scanning Mode Operation", 20, 12)) << session.Dump();
  session.Type("3");
  for (const char* prompt : {"data points/scan= 1 (Y/N)? ", "average 1 samples/data point (Y/N)? ",
                             " 1000.00 Max Rate (Y/N)? ", "100 scans per sampling run (Y/N)? "}) {
    ASSERT_TRUE(expect(prompt, 0, 0)) << session.Dump();
    session.Type("y");
  }
  ASSERT_TRUE(expect("Is everything correct (Y/N)? ", 0, 10)) << session.Dump();
  session.Type("y");
  ASSERT_TRUE(expect("Review or revise control codes (Y/N)? ", 0, 0)) << session.Dump();
  session.Type("n");
  ASSERT_TRUE(expect("press a key to start scanning, ESC to exit", 0, 2)) << session.Dump();
  session.Type(" ");
  ASSERT_TRUE(expect("100 of 100 scans completed", 1, 4)) << session.Dump();
  ASSERT_TRUE(expect("Do you want to save the data as a text file (Y/N)?", 1, 8)) << session.Dump();
  session.Type("n");
  ASSERT_TRUE(expect("R to retry, ESC for menu", -1, -1)) << session.Dump();
  ASSERT_TRUE(expect("100   ", 0, 23)) << session.Dump();
  EXPECT_NEAR(std::stod(session.Row(23).substr(6)), 500.0, 1.0) << "the scan read input 1";
  session.Press("Escape");
  ASSERT_TRUE(expect("2) Polled Mode Operation", 20, 10)) << session.Dump();
  session.Type("2");

  double minimum = 0, maximum = 0;
  ASSERT_TRUE(session.WaitFor(
      [&](const std::vector<std::string>& rows) {
        return std::sscanf(rows[14].c_str() + 40, "Maximum %lf", &maximum) == 1 &&
               std::sscanf(rows[15].c_str() + 40, "Minimum %lf", &minimum) == 1;
      },
      kTimeoutSeconds))
      << session.Dump();
  EXPECT_NEAR(minimum, 1250.0, 0.5) << session.Dump();
  EXPECT_NEAR(maximum, 1250.0, 0.5) << session.Dump();
  session.Press("Escape");
  ASSERT_TRUE(expect("Main Menu", 27, 6)) << session.Dump();
  EXPECT_EQ(session.LeaveFromMenu("n", kTimeoutSeconds), 0) << session.Dump();
}

}  // namespace
