// The drivers' log: level filtering, the folding of repeated identical reads
// into one line with " xCOUNT", and nothing lost at the end.
#include "common/driver_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string LogOf(int level, void (*script)(DriverLog&)) {
  char path[] = "/tmp/nt786logXXXXXX";
  int fd = mkstemp(path);
  close(fd);
  static DriverLog log;  // large buffer: not on the stack
  EXPECT_TRUE(LogOpen(log, path, level));
  script(log);
  LogClose(log);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  return text.str();
}

TEST(DriverLog, RepeatedIdenticalReadsAreOneLineAtTheFirstRead) {
  std::string text = LogOf(2, [](DriverLog& log) {
    LogWrite(log, 10, 561, 1);
    for (uint64_t t = 20; t < 25; ++t) LogRead(log, t, 563, 144);
    LogRead(log, 30, 563, 16);  // another value: a new run
    LogRead(log, 31, 562, 16);  // another port: a new run
    LogRead(log, 32, 562, 16);
    LogRead(log, 40, 560, kLogReadFailed);
    LogLine(log, "conversions %d, taken %d, overruns %d", 1, 2, 3);
  });
  EXPECT_EQ(text,
            "10 W 561 1\n"
            "20 R 563 144 x5\n"
            "30 R 563 16\n"
            "31 R 562 16 x2\n"
            "40 R 560 failed\n"
            "conversions 1, taken 2, overruns 3\n");
}

TEST(DriverLog, LevelOneHasNoPortAccessesAndLevelZeroNoFile) {
  auto script = [](DriverLog& log) {
    LogLine(log, "start");
    LogRead(log, 1, 563, 16);
    LogWrite(log, 2, 561, 1);
  };
  EXPECT_EQ(LogOf(1, script), "start\n");
  DriverLog off;
  EXPECT_TRUE(LogOpen(off, "/nonexistent-dir/nt786lib.log", 0)) << "level 0 opens nothing";
  EXPECT_FALSE(LogOpen(off, "/nonexistent-dir/nt786lib.log", 1));
}

TEST(DriverLog, ALongRunOfAccessesLosesNothing) {
  std::string text = LogOf(2, [](DriverLog& log) {
    for (uint32_t i = 0; i < 20000; ++i) LogWrite(log, i, 560, i & 0xFF);
  });
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20000);
  EXPECT_NE(text.find("\n19999 W 560 31\n"), std::string::npos);
}

}  // namespace
