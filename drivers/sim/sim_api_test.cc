// The simulated board's entry points as a program meets them: DLL_Init reads
// nt786sim.cfg from the working directory and starts nt786lib.log.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "nt786.h"
#include "support/sanitizers.h"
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
    // Then 200 ms without a port access: 700 more conversions at 3500 a
    // second, which the summary counts too.
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    do clock_gettime(CLOCK_MONOTONIC, &now);
    while ((now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec) < 200000000LL);
    exit(0);  // the summary is written by the exit handlers
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string log = Log();
  ASSERT_FALSE(log.empty());
  std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
  unsigned long long c = 0, t = 0, o = 0;
  ASSERT_EQ(sscanf(last.c_str(), "conversions %llu, taken %llu, overruns %llu", &c, &t, &o), 3) << last;
  EXPECT_EQ(t, 3u);
  EXPECT_GE(c, 703u);
  EXPECT_NE(log.find("clock 3.58MHz"), std::string::npos) << "the configuration is logged";
}

// DLL_Init in a child process, so that one that hangs or reads without end
// fails the test instead of stopping it: at most 10 s and 256 MiB.
struct ChildInit {
  bool finished = false;  // the child answered
  bool ok = false;
  std::string error;
};

ChildInit InitInChild(unsigned int level) {
  ChildInit result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    alarm(10);
    // A configuration read without bound meets this limit; AddressSanitizer's
    // shadow memory alone is beyond it, so a sanitized run goes without.
    if (!kUnderAddressSanitizer) {
      rlimit memory = {256u << 20, 256u << 20};
      setrlimit(RLIMIT_AS, &memory);
    }
    bool ok = false;
    try {
      ok = (DLL_Init(level) & 0xFF) != 0;
    } catch (...) {
      _exit(3);  // never back into the test runner
    }
    std::string answer = std::string(ok ? "1" : "0") + DLL_GetErrorText();
    ssize_t written = write(fds[1], answer.data(), answer.size());
    (void)written;
    _exit(0);
  }
  close(fds[1]);
  std::string answer;
  char chunk[256];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !answer.empty();
  if (result.finished) {
    result.ok = answer[0] == '1';
    result.error = answer.substr(1);
  }
  return result;
}

// Only a regular file of at most 1 MiB is read as the configuration: anything
// else would hang start-up (a FIFO), be read without end (/dev/zero) or
// silently give the defaults (a folder).
TEST_F(SimApi, AConfigurationThatIsNoSaneFileFailsInitNamingIt) {
  struct Case {
    const char* what;
    void (*make)();
    const char* says;
  } cases[] = {
      {"a FIFO", [] { mkfifo("nt786sim.cfg", 0644); }, "not a regular file"},
      {"a link to /dev/zero", [] { (void)!symlink("/dev/zero", "nt786sim.cfg"); }, "not a regular file"},
      {"a folder", [] { mkdir("nt786sim.cfg", 0755); }, "a folder"},
      {"2 MiB of comments", [] { std::ofstream("nt786sim.cfg") << std::string(2u << 20, '#'); },
       "larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("nt786sim.cfg");
    c.make();
    const ChildInit init = InitInChild(0);
    if (!init.finished) {
      ADD_FAILURE() << c.what << ": DLL_Init hung or died";
      continue;
    }
    EXPECT_FALSE(init.ok) << c.what;
    EXPECT_EQ(init.error.rfind("nt786sim.cfg", 0), 0u) << c.what << ": " << init.error;
    EXPECT_NE(init.error.find(c.says), std::string::npos) << c.what << ": " << init.error;
  }
  std::filesystem::remove_all("nt786sim.cfg");
  std::ofstream("nt786sim.cfg") << std::string((1u << 20) - 12, '#') << "\nseed = 5\n";
  const ChildInit init = InitInChild(0);
  EXPECT_TRUE(init.finished && init.ok) << "exactly 1 MiB is read: " << init.error;
}

// A bad value is quoted in the failure text, which the program shows on its
// screen: a very long one must not flood it.
TEST_F(SimApi, AVeryLongBadValueIsQuotedAtMostALinesWorth) {
  const std::string longText(5000, 'x');
  for (const std::string& line : {"address = " + longText, "seed = " + longText, "input.3 = dc " + longText,
                                  longText + " = 1", "input." + longText + " = dc 1", longText}) {
    WriteConfig(line + "\n");
    EXPECT_EQ(DLL_Init(0) & 0xFF, 0u);
    const std::string error = DLL_GetErrorText();
    EXPECT_EQ(error.rfind("nt786sim.cfg line 1: ", 0), 0u) << error;
    EXPECT_NE(error.find("xxxxxxxxxx"), std::string::npos) << error;
    EXPECT_LE(error.size(), 160u) << error.substr(0, 200);
  }
}

// The log is opened without following a link, so that a program run as root
// in a folder others may write cannot be made to truncate another file.
TEST_F(SimApi, TheLogIsNotWrittenThroughALink) {
  std::ofstream("victim") << "keep me\n";
  ASSERT_EQ(symlink("victim", "nt786lib.log"), 0);
  WriteConfig("trace = 1\n");
  EXPECT_EQ(DLL_Init(0) & 0xFF, 0u);
  const std::string error = DLL_GetErrorText();
  EXPECT_NE(error.find("nt786lib.log"), std::string::npos) << error;
  EXPECT_NE(error.find("link"), std::string::npos) << error;
  std::ifstream in("victim");
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep me");
}

// The levels above 2 log as 2; the start line names the level that holds.
TEST_F(SimApi, TheStartLineNamesTheLogLevelInForce) {
  ASSERT_NE(DLL_Init(255) & 0xFF, 0u) << DLL_GetErrorText();
  DLL_Init(0);  // closes the log
  EXPECT_NE(Log().find("DLL_Init, debug level 255, log level 2\n"), std::string::npos) << Log();
}

}  // namespace
