// Detection and calibration end to end on the simulated board: the address
// dialog, the board check before a mode, a board that is not there, a driver
// whose reads fail, and the A/D clock class each simulated clock leads to.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/settings_text.h"
#include "tmux_session.h"

namespace {

constexpr double kTimeout = 90;
const std::string kCalibrating = "Calibrating...";

// The 44 lines of a settings file holding the defaults, so start-up goes
// straight to the menu.
std::string DefaultSettings(uint32_t pointsPerScan = 1) {
  SettingsText settings;
  settings.points = pointsPerScan;
  return settings.Text();
}

class ProtocolE2eTest : public ::testing::Test {
 protected:
  void StartAtMenu(const std::string& simConfig, int pointsPerScan = 1) {
    session_.WriteFile("786ewin.cfg", DefaultSettings(pointsPerScan));
    session_.WriteFile("nt786sim.cfg", simConfig);
    ASSERT_TRUE(session_.Start());
    ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6, kTimeout)) << session_.Dump();
  }
  void TypeAddress(const std::string& address) {
    session_.Type("1");
    ASSERT_TRUE(session_.WaitForText("Enter ADC (check your manual) ", 0, 0, kTimeout)) << session_.Dump();
    session_.Type(" " + address);  // the first key of a line entry is not part of it
    session_.Press("Enter");
  }
  void LeaveProgram() { EXPECT_EQ(session_.LeaveFromMenu("n", kTimeout), 0) << session_.Dump(); }

  TmuxSession session_;
};

TEST_F(ProtocolE2eTest, AddressDialogFindsAndCalibratesThenTheModeStartsAtOnce) {
  // A long calibration, so that its status line can be seen.
  StartAtMenu("calibration_ms = 3000\n");
  TypeAddress("560");
  ASSERT_TRUE(session_.WaitForText(kCalibrating, 28, 24, kTimeout)) << session_.Dump();
  ASSERT_TRUE(session_.WaitForText("1) ADC              560", 20, 8, kTimeout)) << session_.Dump();
  // Found and calibrated: key 2 needs no board check.
  session_.Type("2");
  ASSERT_TRUE(session_.WaitForText("POLLED  MENU", 15, 1, kTimeout)) << session_.Dump();
  EXPECT_EQ(session_.Row(24).find(kCalibrating), std::string::npos) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("A/D clock 895 KHz  ", 40, 22, kTimeout)) << session_.Dump();
  session_.Press("Escape");
  ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6, kTimeout)) << session_.Dump();
  LeaveProgram();
}

TEST_F(ProtocolE2eTest, NoBoardAtTheAddressIsReportedAfterTheTenSecondSearch) {
  StartAtMenu("address = 560\n");
  const auto typed = std::chrono::steady_clock::now();
  TypeAddress("568");
  ASSERT_TRUE(session_.WaitForText("Model 786 not found at ADC 568", 0, 2, kTimeout)) << session_.Dump();
  const double searched = std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count();
  EXPECT_GE(searched, 9.9);  // the search gives the board the whole 10 seconds
  EXPECT_TRUE(session_.WaitForText("press ENTER to try again, ESC to abort", 0, 3, kTimeout)) << session_.Dump();
  session_.Press("Escape");
  ASSERT_TRUE(session_.WaitForText("1) ADC              568", 20, 8, kTimeout)) << session_.Dump();
  // Not calibrated: the mode's board check looks again, and reports it on a cleared screen.
  session_.Type("2");
  ASSERT_TRUE(session_.WaitForText("Model 786 not found at ADC 568", 0, 1, kTimeout)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press any key to continue", 0, 2, kTimeout)) << session_.Dump();
  session_.Type("k");
  ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6, kTimeout)) << session_.Dump();
  LeaveProgram();
}

TEST_F(ProtocolE2eTest, DriverWhoseReadsFailIsNotFoundAtTheFirstRead) {
  StartAtMenu("fault = read_fails\ntrace = 2\n");
  TypeAddress("560");
  ASSERT_TRUE(session_.WaitForText("Model 786 not found at ADC 560", 0, 2, kTimeout)) << session_.Dump();
  session_.Press("Escape");
  ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6, kTimeout)) << session_.Dump();
  LeaveProgram();
  // The driver's trace: control byte, hold, one failed status read and the
  // hold's release: no search was made.
  const std::string log = session_.ReadFile("nt786lib.log");
  std::vector<std::string> accesses;
  size_t from = 0;
  while (from < log.size()) {
    size_t end = log.find('\n', from);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(from, end - from);
    const size_t space = line.find(' ');
    if (space != std::string::npos && space > 0 && line.find_first_not_of("0123456789") == space)
      accesses.push_back(line.substr(space + 1));
    from = end + 1;
  }
  const std::vector<std::string> expected{"W 560 128", "W 561 1", "R 563 failed", "W 561 0"};
  EXPECT_EQ(accesses, expected) << log;
}

struct ClassCase {
  const char* name;
  const char* clock;
  char key;
  std::string shown;  // what the mode shows of the class
  int column, row;
};
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class ClockClassE2eTest : public ProtocolE2eTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ClockClassE2eTest, ModeKeyCalibratesAndTheClassFollowsTheClock) {
  const ClassCase& c = GetParam();
  // Two points a scan, so that the set-up shows the settling time.
  StartAtMenu(std::string("clock = ") + c.clock + "\n", c.key == '3' ? 2 : 1);
  session_.Type(std::string(1, c.key));
  ASSERT_TRUE(session_.WaitForText(kCalibrating, 28, 24, kTimeout)) << session_.Dump();
  if (c.key == '3') {
    ASSERT_TRUE(session_.WaitForText("data points/scan= 2 (Y/N)? ", 0, 0, kTimeout)) << session_.Dump();
    session_.Type("y");
    ASSERT_TRUE(session_.WaitForText("average 1 samples/data point (Y/N)? ", 0, 0, kTimeout)) << session_.Dump();
    session_.Type("y");
  }
  ASSERT_TRUE(session_.WaitForText(c.shown, c.column, c.row, kTimeout)) << session_.Dump();
  session_.Press("Escape");
  ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6, kTimeout)) << session_.Dump();
  LeaveProgram();
}

// Default calibration lengths: 1000, 4000 and 16000 ms.
INSTANTIATE_TEST_SUITE_P(SimulatedClocks, ClockClassE2eTest,
                         ::testing::Values(ClassCase{"Fast", "3.58MHz", '2', "A/D clock 3.58 MHz  ", 40, 22},
                                           ClassCase{"Middle", "895kHz", '3',
                                                     "minimum settling time = 568 milliseconds", 1, 10},
                                           ClassCase{"Slow", "224kHz", '2', "A/D clock 224 KHz  ", 40, 22}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
