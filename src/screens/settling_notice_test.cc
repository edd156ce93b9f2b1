// The settling wait on the in-memory screen: its status-line texts, and a
// wait as long as the class's settling time on the fake clock.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "screens/settling_notice.h"

#include "board/converter.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "console/testing/memory_screen.h"

namespace {

constexpr uint64_t kStep = 7;

struct SettlingCase {
  uint32_t calibrationTime;
  uint64_t settlingMs;
};
void PrintTo(const SettlingCase& c, std::ostream* os) { *os << "calibrationTime " << c.calibrationTime; }

class SettlingTest : public ::testing::TestWithParam<SettlingCase> {};

TEST_P(SettlingTest, ShowsTheMessageForTheWholeWait) {
  ScopedMemoryConsole console;
  PortDouble port;
  // A step that is no divisor of a millisecond, so the wait starts and ends
  // inside milliseconds, where a millisecond clock would cut it short.
  FakeClock clock(kStep);
  Configuration cfg;
  cfg.calibrationTime = GetParam().calibrationTime;
  console.screen().MoveCursor(0, 24);
  console.screen().Write("X", 1);  // column 0 is not the message's

  std::string during;
  uint64_t firstRead = 0;
  clock.SetOnRead([&](uint64_t now) {
    if (during.empty()) {
      during = console.screen().Row(24);
      firstRead = now;
    }
  });
  WaitSettlingTime(cfg);
  const uint64_t waited = clock.NowMicros() - firstRead;

  const std::string message = "                        waiting settling time...                        ";
  ASSERT_EQ(message.size(), 72u);
  EXPECT_EQ(during.substr(0, 73), "X" + message);
  // The full settling time, and no more than one step of the clock beyond it.
  EXPECT_GT(waited, GetParam().settlingMs * 1000);
  EXPECT_LE(waited, GetParam().settlingMs * 1000 + kStep);
  EXPECT_EQ(console.screen().Row(24).substr(0, 73), "X" + std::string(72, ' '));
  EXPECT_EQ(console.screen().CursorColumn(), 73);
  EXPECT_EQ(console.screen().CursorRow(), 24);
  EXPECT_TRUE(port.Log().empty());  // the wait touches no port
}

// The wait without its message, as the scripted commands use it: as long,
// and not a character on the screen.
TEST_P(SettlingTest, QuietWaitIsAsLongAndPrintsNothing) {
  ScopedMemoryConsole console;
  PortDouble port;
  FakeClock clock(kStep);
  Configuration cfg;
  cfg.calibrationTime = GetParam().calibrationTime;
  auto rows = [&] {
    std::vector<std::string> text;
    for (int row = 0; row < 25; ++row) text.push_back(console.screen().Row(row));
    return text;
  };
  const std::vector<std::string> before = rows();
  const uint64_t start = clock.NowMicros();
  WaitSettling(cfg);
  const uint64_t waited = clock.NowMicros() - start;
  EXPECT_GT(waited, GetParam().settlingMs * 1000);
  EXPECT_LE(waited, GetParam().settlingMs * 1000 + 2 * kStep);
  EXPECT_EQ(rows(), before);
  EXPECT_EQ(console.screen().CursorRow(), 0);
  EXPECT_TRUE(port.Log().empty());
}

INSTANTIATE_TEST_SUITE_P(Classes, SettlingTest,
                         ::testing::Values(SettlingCase{1500, 142}, SettlingCase{1501, 568},
                                           SettlingCase{5000, 2270}));

}  // namespace
