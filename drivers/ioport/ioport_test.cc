// The hardware driver on a machine that may not touch ports: DLL_Init fails
// with what to do about it, and no call reaches a port outside 544..627.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ioport/ioport_access.h"
#include "nt786.h"
#include "support/temp_folder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace {

// What the kernel says when asked for the board's ports the native way.
int NativeRefusal() {
#if defined(__x86_64__) || defined(__i386__)
  if (ioperm(kFirstBoardPort, kLastBoardPort - kFirstBoardPort + 1, 1) == 0) {
    ioperm(kFirstBoardPort, kLastBoardPort - kFirstBoardPort + 1, 0);
    return 0;
  }
  return errno;
#else
  if (access("/dev/port", R_OK | W_OK) == 0) return 0;
  return errno;
#endif
}

TEST(IoportInit, FailsWithTheReasonThisMachineGives) {
  int err = NativeRefusal();
  if (err == 0) GTEST_SKIP() << "this machine grants port access: the failure path is not reachable";
  ScopedWorkingFolder work("nt786io");
  ASSERT_TRUE(work.Entered());
  EXPECT_EQ(DLL_Init(1) & 0xFF, 0u);
  std::string text = DLL_GetErrorText();
  EXPECT_EQ(text, PortAccessFailure(err, NativePortMethod()));
  if (err == ENOSYS) {
    EXPECT_NE(text.find("this kernel gives programs no port access"), std::string::npos);
  } else if (err == EPERM) {
    EXPECT_NE(text.find("needs root or CAP_SYS_RAWIO"), std::string::npos);
  }
  unsigned char value = 0;
  EXPECT_EQ(DLL_ReadPortUCHAR(563, &value), 0u) << "no port access after a failed DLL_Init";
  EXPECT_STREQ(DLL_GetErrorText(), "DLL_Init has not succeeded");
}

TEST(IoportInit, EachRefusalTellsTheUserWhatToDo) {
  struct Case {
    int err;
    PortMethod method;
    const char* says;
  } cases[] = {
      {EPERM, PortMethod::kIoperm, "needs root or CAP_SYS_RAWIO"},
      {EACCES, PortMethod::kDevPort, "needs root or CAP_SYS_RAWIO"},
      {ENOSYS, PortMethod::kIoperm, "this kernel gives programs no port access"},
      {ENOENT, PortMethod::kDevPort, "this kernel has no /dev/port"},
      {EIO, PortMethod::kDevPort, "cannot get access to I/O ports 544..627 (/dev/port: "},
  };
  for (const Case& c : cases)
    EXPECT_NE(PortAccessFailure(c.err, c.method).find(c.says), std::string::npos) << c.err;
}

// setcap needs the program's file, wherever the user stands; switching to the
// simulated board is the program's advice, which knows how it is installed.
TEST(IoportInit, TheCapabilityIsGivenToThisProgramByItsPath) {
  char* self = realpath("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  const std::string program = self;
  free(self);
  for (int err : {EPERM, EACCES}) {
    const std::string text = PortAccessFailure(err, PortMethod::kIoperm);
    EXPECT_NE(text.find("'sudo setcap cap_sys_rawio+ep " + program + "'"), std::string::npos) << text;
  }
  for (int err : {EPERM, ENOSYS, ENOENT, EIO})
    EXPECT_EQ(PortAccessFailure(err, PortMethod::kIoperm).find("ADC786_DRIVER"), std::string::npos) << err;
}

TEST(IoportPorts, EveryPortOutsideTheBoardRangeIsRefused) {
  for (uint32_t port : {0u, 543u, 628u, 0x3F8u, 65535u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(BoardPortInRange(port)) << port;
    unsigned char value = 0;
    EXPECT_EQ(DLL_ReadPortUCHAR(port, &value), 0u);
    EXPECT_EQ(std::string(DLL_GetErrorText()),
              "port " + std::to_string(port) + " is outside the board's ports 544..627");
    EXPECT_EQ(DLL_WritePortUCHAR(port, 0), 0u);
  }
  for (uint32_t port : {544u, 560u, 627u}) EXPECT_TRUE(BoardPortInRange(port)) << port;
  // Even with access granted, the low-level calls refuse a port out of range.
  IoPorts ports;
  ports.open = true;
  uint8_t byte = 0;
  EXPECT_FALSE(PortIn(ports, 543, byte));
  EXPECT_FALSE(PortOut(ports, 628, 0));
}

// The log starts afresh at each DLL_Init, so the first refused port after
// it is logged, even when another was refused before (and went unlogged).
TEST(IoportPorts, TheFirstRefusalAfterEachInitIsLogged) {
  char dir[] = "/tmp/nt786ioXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string log = std::string(dir) + "/nt786lib.log";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir) != 0) _exit(2);
    unsigned char value = 0;
    DLL_ReadPortUCHAR(700, &value);  // before any log
    DLL_Init(1);                     // fails here or not: the log is open
    DLL_ReadPortUCHAR(701, &value);
    DLL_Init(1);
    DLL_WritePortUCHAR(702, 0);
    exit(0);  // the log is written out by the exit handlers
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("error: port 702 is outside the board's ports 544..627"), std::string::npos)
      << text.str();
  unlink(log.c_str());
  rmdir(dir);
}

}  // namespace
