// The simulated board's entry points as a program meets them: DLL_Init reads
// nt786sim.cfg from the working directory and starts nt786lib.log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <fstream>
#include <sstream>
#include <string>

#include "nt786.h"
#include "support/temp_folder.h"

namespace {

// A fresh working directory for one test, left again at the end.
class SimApi : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(work_.Entered()); }
  void WriteConfig(const std::string& text) { std::ofstream("nt786sim.cfg") << text; }
  std::string Log() {
    std::ifstream in("nt786lib.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ScopedWorkingFolder work_{"nt786api"};
};

TEST_F(SimApi, ABadConfigLineFailsInitWithFileLineAndReason) {
  WriteConfig("clock = 895kHz\n# inputs\ninput.4 = dc 1.0\naddress = 70000\n");
  EXPECT_EQ(DLL_Init(1) & 0xFF, 0u);
  EXPECT_STREQ(DLL_GetErrorText(), "nt786sim.cfg line 4: port 70000 is above 65535");
  EXPECT_NE(Log().find("error: nt786sim.cfg line 4: port 70000 is above 65535"), std::string::npos);
  unsigned char value = 0;
  EXPECT_EQ(DLL_ReadPortUCHAR(563, &value), 0u) << "no port calls before a successful DLL_Init";
  EXPECT_EQ(DLL_WritePortUCHAR(561, 1), 0u);
}

TEST_F(SimApi, NoConfigMeansTheDefaultBoardAt560) {
  ASSERT_NE(DLL_Init(0) & 0xFF, 0u) << DLL_GetErrorText();
  EXPECT_STREQ(DLL_GetErrorText(), "");
  EXPECT_NE(access("nt786lib.log", F_OK), 0) << "level 0 makes no log";
  unsigned char value = 0;
  ASSERT_NE(DLL_ReadPortUCHAR(563, &value), 0u);
  EXPECT_EQ(value & 16, 16) << "digital input off";
  ASSERT_NE(DLL_ReadPortUCHAR(600, &value), 0u);
  EXPECT_EQ(value, 255);
  EXPECT_EQ(DLL_ReadPortUCHAR(563, nullptr), 0u) << "a null byte pointer fails, no crash";
}

TEST_F(SimApi, ProcessExitWritesTheSummaryLine) {
  WriteConfig("trace = 1\nnoise_uv = 0\n");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if ((DLL_Init(0) & 0xFF) == 0) _exit(2);
    unsigned char value = 0;
    for (int taken = 0; taken < 3;) {  // three results, read as the program reads them
      DLL_ReadPortUCHAR(563, &value);
      if (value >= 128) continue;
      DLL_WritePortUCHAR(561, 1);
      DLL_ReadPortUCHAR(562, &value);
      DLL_ReadPortUCHAR(561, &value);
      DLL_ReadPortUCHAR(560, &value);
      DLL_WritePortUCHAR(561, 0);
      ++taken;
    }
    exit(0);  // the summary is written by the exit handlers
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string log = Log();
  ASSERT_FALSE(log.empty());
  std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
  unsigned long long c = 0, t = 0, o = 0;
  ASSERT_EQ(sscanf(last.c_str(), "conversions %llu, taken %llu, overruns %llu", &c, &t, &o), 3)
      << last;
  EXPECT_EQ(t, 3u);
  EXPECT_GE(c, 3u);
  EXPECT_NE(log.find("clock 3.58MHz"), std::string::npos) << "the configuration is logged";
}

}  // namespace
