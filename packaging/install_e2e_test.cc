// adc786 as installed or unpacked from its package, end to end: the program
// install_test.sh names in ADC786_PROGRAM starts from where it was put, opens
// on the main menu with the installed demo settings, runs a short polled
// session on the simulated board that ADC786_DRIVER chooses, and shows a
// driver's refusal with the fix that works there. And the build tree's adc786
// never loads a driver from the working directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "tmux_session.h"

namespace {

constexpr double kTimeoutSeconds = 60;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The polled meter's newest reading (row 13) within 1 mV of `millivolts`.
bool ShowsReading(const std::vector<std::string>& rows, double millivolts) {
  double value = 0;
  return std::sscanf(rows[13].c_str() + 2, "%lf", &value) == 1 && std::fabs(value - millivolts) < 1.0;
}

// The rows below the driver failure's prompt as one text, as the reason wraps.
std::string ReasonRows(const std::vector<std::string>& rows) {
  std::string text;
  for (size_t row = 4; row < rows.size(); ++row) text += rows[row];
  return text;
}

class InstalledProgram : public testing::Test {
 protected:
  void SetUp() override {
    program_ = Environment("ADC786_PROGRAM");
    demoDir_ = Environment("ADC786_DEMO_DIR");
    if (program_.empty() || demoDir_.empty())
      GTEST_SKIP() << "run by install_test.sh, which names the program and its demo folder";
  }

  // The installed demo working directory's files in the session's folder.
  void CopyDemoFiles() {
    for (const char* name : {"nt786sim.cfg", "786ewin.cfg"}) {
      const std::string text = ReadWholeFile(demoDir_ + "/" + name);
      ASSERT_FALSE(text.empty()) << demoDir_ << "/" << name;
      session_.WriteFile(name, text);
    }
  }

  // ADC786_DRIVER as the program is to see it; the private tmux server that
  // runs it takes this process's environment.
  void StartWithDriver(const char* driver) {
    ScopedEnvironment variable("ADC786_DRIVER", driver);
    ASSERT_TRUE(session_.Start(program_));
  }

  void Expect(const std::string& text, int column, int row) {
    ASSERT_TRUE(session_.WaitForText(text, column, row, kTimeoutSeconds)) << "waiting for \"" << text << "\"\n"
                                                                          << session_.Dump();
  }

  std::string program_, demoDir_;
  TmuxSession session_;
};

// The demo settings show the demo board: its address, its first four inputs,
// a delay no shorter than the settling time, and a rate the set-up allows
// (the set-up offers it as it is, not as "Max Rate").
TEST_F(InstalledProgram, OpensOnTheMainMenuAndRunsAPolledSessionOnTheSimulatedBoard) {
  CopyDemoFiles();
  StartWithDriver("sim");
  Expect("Main Menu", 27, 6);
  EXPECT_EQ(session_.Dump().find("unable to read"), std::string::npos) << session_.Dump();
  Expect("1) ADC              560", 20, 8);
  session_.Type("3");
  Expect("data points/scan= 4 (Y/N)? ", 0, 0);
  session_.Type("y");
  Expect("average 1 samples/data point (Y/N)? ", 0, 0);
  session_.Type("y");
  Expect("minimum settling time = 142 milliseconds", 1, 10);
  Expect("interchannel delay =  150  milliseconds (Y/N)? ", 1, 2);
  session_.Type("y");
  Expect("    1.50 scan rate (Y/N)? ", 0, 0);
  session_.Type("y");
  Expect("20 scans per sampling run (Y/N)? ", 0, 0);
  session_.Press("Escape");
  Expect("Main Menu", 27, 6);
  session_.Type("2");
  // Input 0 of the demo board stands at 1.25 V.
  ASSERT_TRUE(session_.WaitFor([](const std::vector<std::string>& rows) { return ShowsReading(rows, 1250.0); },
                               kTimeoutSeconds))
      << session_.Dump();
  session_.Press("Escape");
  Expect("Main Menu", 27, 6);
  EXPECT_EQ(session_.LeaveFromMenu("n", kTimeoutSeconds), 0) << session_.Dump();
}

// Only the two names are taken: a path is refused, not loaded.
TEST_F(InstalledProgram, ADriverVariableThatNamesNoDriverIsRefusedAtStartUp) {
  CopyDemoFiles();
  StartWithDriver(DECOY_DRIVER);
  Expect("Failed LoadLibraries(...). Cannot Start", 0, 1);
  Expect("press any key to continue", 0, 2);
  Expect("ADC786_DRIVER='", 0, 4);
  EXPECT_NE(ReasonRows(session_.Screen()).find("names no driver: it takes sim (the simulated board) or ioport"),
            std::string::npos)
      << session_.Dump();
  session_.Type("k");
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status, kTimeoutSeconds)) << session_.Dump();
  EXPECT_EQ(status, 1);
}

// Where this process may not use the ports, the port driver's refusal ends
// with the way to the simulated board: for one run, and for the machine
// where the program is the package's (ADC786_EXPECT_ALTERNATIVE=yes).
TEST_F(InstalledProgram, ThePortDriversRefusalNamesTheWayToTheSimulatedBoard) {
  CopyDemoFiles();
  StartWithDriver("ioport");
  ASSERT_TRUE(session_.WaitFor(
      [](const std::vector<std::string>& rows) {
        return rows[1].find("Cannot Start") != std::string::npos ||
               rows[6].find("Main Menu") != std::string::npos;
      },
      kTimeoutSeconds))
      << session_.Dump();
  if (session_.Row(6).find("Main Menu") != std::string::npos) {
    EXPECT_EQ(session_.LeaveFromMenu("n", kTimeoutSeconds), 0) << session_.Dump();
    GTEST_SKIP() << "this process may use the ports: the port driver started";
  }
  EXPECT_NE(session_.Row(1).find("Failed DLL_Init(...). Cannot Start"), std::string::npos) << session_.Dump();
  const std::string reason = ReasonRows(session_.Screen());
  EXPECT_NE(reason.find("; or use the simulated board: ADC786_DRIVER=sim adc786 for one run"), std::string::npos)
      << session_.Dump();
  const std::string machine =
      "'sudo update-alternatives --set adc786-driver /usr/lib/adc786/libnt786-sim.so' for this machine";
  if (Environment("ADC786_EXPECT_ALTERNATIVE") == "yes") {
    EXPECT_NE(reason.find(machine), std::string::npos) << session_.Dump();
  } else {
    EXPECT_EQ(reason.find("update-alternatives"), std::string::npos) << session_.Dump();
  }
  session_.Type("k");
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status, kTimeoutSeconds)) << session_.Dump();
  EXPECT_EQ(status, 1);
}

// A program without its drivers beside it fails to load one, even when the
// working directory holds one under the name it looks for: a program run with
// sudo in a folder others can write must not run their code. So also for the
// drivers that ADC786_DRIVER names.
TEST(BuildTreeProgram, NeverLoadsADriverFromTheWorkingDirectory) {
  struct Case {
    const char* variable;
    const char* library;
  } cases[] = {{nullptr, "libnt786.so"}, {"sim", "libnt786-sim.so"}, {"ioport", "libnt786-ioport.so"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    TmuxSession session;
    const std::string bin = session.WorkDir() + "/bin";
    std::filesystem::create_directory(bin);
    std::filesystem::copy_file(Adc786Path(), bin + "/adc786");
    std::filesystem::copy_file(DECOY_DRIVER, session.WorkDir() + "/" + c.library);
    {
      ScopedEnvironment variable("ADC786_DRIVER", c.variable);
      ASSERT_TRUE(session.Start(bin + "/adc786"));
    }
    ASSERT_TRUE(session.WaitForText("unable to read 786EWIN.CFG file", 24, 10, kTimeoutSeconds))
        << session.Dump();
    session.Type(" ");
    // Loaded, the stand-in would fail its DLL_Init instead.
    ASSERT_TRUE(session.WaitForText("Cannot Start", -1, -1, kTimeoutSeconds)) << session.Dump();
    EXPECT_NE(session.Row(1).find("Failed LoadLibraries(...). Cannot Start"), std::string::npos)
        << session.Dump();
    EXPECT_NE(session.Row(4).find(std::string(c.library) + ": cannot open shared object file"), std::string::npos)
        << session.Dump();
    session.Type("k");
    int status = -1;
    ASSERT_TRUE(session.WaitForExit(status, kTimeoutSeconds)) << session.Dump();
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
