// adc786 as installed or unpacked from its package, end to end: the program
// install_test.sh names in ADC786_PROGRAM starts from where it was put, finds
// its driver there and runs a short polled session on the simulated board.
// And the build tree's adc786 never loads a libnt786.so from the working
// directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

TEST(InstalledProgram, RunsAPolledSessionOnTheSimulatedBoard) {
  const std::string program = Environment("ADC786_PROGRAM");
  const std::string demoConfig = Environment("ADC786_DEMO_CONFIG");
  if (program.empty() || demoConfig.empty()) {
    GTEST_SKIP() << "run by install_test.sh, which names the program and its demo nt786sim.cfg";
  }
  TmuxSession session;
  // The installed demo configuration: input 0 stands at 1.25 V.
  const std::string config = ReadWholeFile(demoConfig);
  ASSERT_NE(config.find("input.0  = dc 1.25"), std::string::npos) << demoConfig;
  session.WriteFile("nt786sim.cfg", config);
  ASSERT_TRUE(session.Start(program));
  ASSERT_TRUE(session.WaitForText("unable to read 786EWIN.CFG file", 24, 10, kTimeoutSeconds)) << session.Dump();
  session.Type(" ");
  ASSERT_TRUE(session.WaitForText("2) Polled Mode Operation", 20, 10, kTimeoutSeconds)) << session.Dump();
  session.Type("2");
  ASSERT_TRUE(session.WaitFor([](const std::vector<std::string>& rows) { return ShowsReading(rows, 1250.0); },
                              kTimeoutSeconds))
      << session.Dump();
  session.Press("Escape");
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6, kTimeoutSeconds)) << session.Dump();
  EXPECT_EQ(session.LeaveFromMenu("n", kTimeoutSeconds), 0) << session.Dump();
}

// A program without its driver beside it fails to load one, even when the
// working directory holds a libnt786.so: a program run with sudo in a
// folder others can write must not run their code.
TEST(BuildTreeProgram, NeverLoadsALibnt786FromTheWorkingDirectory) {
  TmuxSession session;
  const std::string bin = session.WorkDir() + "/bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(Adc786Path(), bin + "/adc786");
  std::filesystem::copy_file(DECOY_DRIVER, session.WorkDir() + "/libnt786.so");
  ASSERT_TRUE(session.Start(bin + "/adc786"));
  ASSERT_TRUE(session.WaitForText("unable to read 786EWIN.CFG file", 24, 10, kTimeoutSeconds)) << session.Dump();
  session.Type(" ");
  // Loaded, the stand-in would fail its DLL_Init instead.
  ASSERT_TRUE(session.WaitForText("Cannot Start", -1, -1, kTimeoutSeconds)) << session.Dump();
  EXPECT_NE(session.Row(1).find("Failed LoadLibraries(...). Cannot Start"), std::string::npos)
      << session.Dump();
  session.Type("k");
  int status = -1;
  ASSERT_TRUE(session.WaitForExit(status, kTimeoutSeconds)) << session.Dump();
  EXPECT_EQ(status, 1);
}

}  // namespace
