// The search of many addresses in one window, against the scripted port
// double and a fake clock: the exact order of its port accesses, each
// address's accesses beside those of FindBoard there alone, the one window
// that every address shares, and a stop request.
#include "board/board_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "board/converter.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "board/testing/scheduled_stop.h"

namespace {

std::vector<uint32_t> AllAddresses() {
  std::vector<uint32_t> all;
  for (uint32_t a = kFirstAdcAddress; a <= kLastAdcAddress; a += kAdcAddressStep) all.push_back(a);
  return all;
}

// The accesses of log that reach the four ports at base.
std::vector<PortAccess> AccessesAt(const std::vector<PortAccess>& log, uint32_t base) {
  std::vector<PortAccess> at;
  for (const PortAccess& a : log)
    if (a.port >= base && a.port < base + 4) at.push_back(a);
  return at;
}

// What sits at one address: the status reads it answers in order, then
// `otherwise` for every later read.
struct Device {
  std::vector<uint8_t> statuses;
  uint8_t otherwise;
};

void Install(PortDouble& port, const std::map<uint32_t, Device>& devices) {
  for (const auto& [base, device] : devices) port.QueueReads(base + kStatusPort, device.statuses);
  port.SetReader([devices](uint32_t p) -> uint8_t {
    // Every base address is a multiple of 8, and its ports the four from it.
    const auto device = devices.find(p - p % 8);
    return device != devices.end() ? device->second.otherwise : 255;
  });
}

PortAccess W(uint32_t port, uint32_t value) { return {PortAccess::kWrite, port, value}; }
PortAccess R(uint32_t port, uint32_t value) { return {PortAccess::kRead, port, value}; }

TEST(BoardSearchTest, TwoBoardsSeeTheirHandshakesInTurn) {
  PortDouble port;
  FakeClock clock{1000};
  // 560 is ready at its third read of the window, 568 at its first.
  Install(port, {{560, {{144, 144, 144, 16}, 16}}, {568, {{144, 16}, 16}}});
  const std::vector<uint32_t> bases = {560, 568};
  EXPECT_EQ(FindBoards(bases), (std::vector<Detection>{Detection::kFound, Detection::kFound}));
  const std::vector<PortAccess> expected = {
      // the holds and releases, one address after the other
      W(560, 128), W(561, 1), R(563, 144), W(561, 0), W(568, 128), W(569, 1), R(571, 144), W(569, 0),
      // the window: each address still searched, in turn
      R(563, 144), R(571, 16), R(563, 144), R(563, 16),
      // the checks after it, at each board
      R(563, 16), W(561, 0), R(563, 16), R(571, 16), W(569, 0), R(571, 16)};
  EXPECT_EQ(port.Log(), expected) << port.Describe();
}

TEST(BoardSearchTest, ABoardAndAnEmptyAddressEachSeeWhatFindBoardMakesThere) {
  std::vector<PortAccess> alone;
  {
    PortDouble port;
    FakeClock clock{1000};
    Install(port, {{560, {{144, 144, 144, 16}, 16}}});
    ASSERT_EQ(FindBoard(560), Detection::kFound);
    alone = port.Log();
  }
  PortDouble port;
  FakeClock clock{1000};
  Install(port, {{560, {{144, 144, 144, 16}, 16}}});
  const std::vector<uint32_t> bases = {560, 568};
  EXPECT_EQ(FindBoards(bases), (std::vector<Detection>{Detection::kFound, Detection::kNotFound}));
  EXPECT_EQ(AccessesAt(port.Log(), 560), alone);
  // The empty bus reads busy through the whole window and after it, as
  // FindBoard reads it; no second release follows.
  const std::vector<PortAccess> empty = AccessesAt(port.Log(), 568);
  ASSERT_GT(empty.size(), 5u);
  const std::vector<PortAccess> start = {W(568, 128), W(569, 1), R(571, 255), W(569, 0)};
  EXPECT_EQ(std::vector<PortAccess>(empty.begin(), empty.begin() + 4), start);
  EXPECT_EQ(static_cast<size_t>(std::count(empty.begin() + 4, empty.end(), R(571, 255))), empty.size() - 4);
}

// What FindBoard tells apart, one case at each of eleven addresses: every
// address's answer is FindBoard's there, and so are its port accesses.
struct SearchCase {
  const char* name;
  Device device;
  Detection found;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class BoardSearchCaseTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(BoardSearchCaseTest, AtEachAddressTheAnswerAndAccessesOfFindBoard) {
  const SearchCase& c = GetParam();
  for (uint32_t base : AllAddresses()) {
    SCOPED_TRACE(base);
    std::vector<PortAccess> alone;
    {
      PortDouble port;
      FakeClock clock{1000};
      Install(port, {{base, c.device}});
      EXPECT_EQ(FindBoard(base), c.found);
      alone = port.Log();
    }
    PortDouble port;
    FakeClock clock{1000};
    Install(port, {{base, c.device}});
    const std::vector<Detection> found = FindBoards(AllAddresses());
    for (size_t i = 0; i < found.size(); ++i)
      EXPECT_EQ(found[i], AllAddresses()[i] == base ? c.found : Detection::kNotFound) << AllAddresses()[i];
    EXPECT_EQ(AccessesAt(port.Log(), base), alone);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BoardSearchCaseTest,
    ::testing::Values(SearchCase{"Board", {{144, 144, 144, 16}, 16}, Detection::kFound},
                      SearchCase{"BoardWithInputActive", {{128, 0}, 0}, Detection::kFound},
                      SearchCase{"ReadyWhileHeld", {{127}, 16}, Detection::kNotFound},
                      SearchCase{"BusyAfterTheSecondRelease", {{144, 16, 16}, 144}, Detection::kNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardSearchTest, ElevenEmptyAddressesShareOneTenSecondWindow) {
  PortDouble port;
  FakeClock clock{1000};
  const uint64_t start = clock.NowMicros();
  EXPECT_EQ(FindBoards(AllAddresses()), std::vector<Detection>(11, Detection::kNotFound));
  const double ms = static_cast<double>(clock.NowMicros() - start) / 1000.0;
  EXPECT_GE(ms, 10000.0);
  EXPECT_LT(ms, 10003.0);
  // The addresses are read in turn through the window, each as often, and
  // every hold is left released.
  std::map<uint32_t, size_t> reads;
  uint32_t previous = 0;
  for (const PortAccess& a : port.Log()) {
    if (a.kind != PortAccess::kRead) continue;
    EXPECT_NE(a.port, previous);
    previous = a.port;
    ++reads[a.port];
  }
  for (uint32_t base : AllAddresses()) {
    EXPECT_NEAR(static_cast<double>(reads[base + kStatusPort]), 10000.0 / 11, 2.0) << base;
    const std::vector<PortAccess> at = AccessesAt(port.Log(), base);
    size_t writes = 0;
    for (const PortAccess& a : at) writes += a.kind == PortAccess::kWrite;
    EXPECT_EQ(writes, 3u) << base;
  }
}

TEST(BoardSearchTest, ABoardReadyLateInTheWindowIsFound) {
  PortDouble port;
  FakeClock clock{1000};
  const uint64_t readyAt = clock.NowMicros() + 9990 * 1000;
  port.SetReader([&](uint32_t p) -> uint8_t {
    if (p != 624 + kStatusPort) return 255;
    return clock.NowMicros() < readyAt ? 144 : 16;
  });
  const std::vector<Detection> found = FindBoards(AllAddresses());
  EXPECT_EQ(found.back(), Detection::kFound);
  EXPECT_EQ(std::vector<Detection>(found.begin(), found.end() - 1),
            std::vector<Detection>(10, Detection::kNotFound));
}

// FindBoard reads the status once more after its window, so a board that
// turns ready as the window closes is found; the search of many addresses
// makes the same read at each address still waiting, with the same answer.
TEST(BoardSearchTest, ABoardReadyAsTheWindowClosesIsFoundAsFindBoardFindsIt) {
  for (uint32_t base : {560u, 624u}) {
    SCOPED_TRACE(base);
    const auto install = [base](PortDouble& port, FakeClock& clock) {
      const uint64_t readyAt = clock.NowMicros() + 10000 * 1000 + 10;
      port.SetReader([&clock, base, readyAt](uint32_t p) -> uint8_t {
        if (p != base + kStatusPort) return 255;
        return clock.NowMicros() < readyAt ? 144 : 16;
      });
    };
    std::vector<PortAccess> alone;
    {
      PortDouble port;
      FakeClock clock{1000};
      install(port, clock);
      ASSERT_EQ(FindBoard(base), Detection::kFound);
      alone = port.Log();
    }
    PortDouble port;
    FakeClock clock{1000};
    install(port, clock);
    const std::vector<Detection> found = FindBoards(AllAddresses());
    for (size_t i = 0; i < found.size(); ++i)
      EXPECT_EQ(found[i], AllAddresses()[i] == base ? Detection::kFound : Detection::kNotFound)
          << AllAddresses()[i];
    const std::vector<PortAccess> searched = AccessesAt(port.Log(), base);
    // The same reads, in the same order; only how many fit in the shared window differs.
    ASSERT_GE(searched.size(), 7u);
    EXPECT_EQ(std::vector<PortAccess>(searched.end() - 3, searched.end()),
              std::vector<PortAccess>(alone.end() - 3, alone.end()));
  }
}

TEST(BoardSearchTest, AStopRequestEndsTheWindowAtOnceWithNothingFound) {
  PortDouble port;
  FakeClock clock{1000};
  // A board at 560 that would be ready late in the window.
  const uint64_t readyAt = clock.NowMicros() + 8000 * 1000;
  port.SetReader([&](uint32_t p) -> uint8_t { return p == 563 && clock.NowMicros() >= readyAt ? 16 : 255; });
  ScheduledStop stop(clock, port, clock.NowMicros() + 3000 * 1000);
  EXPECT_EQ(FindBoards(AllAddresses()), std::vector<Detection>(11, Detection::kNotFound));
  ASSERT_TRUE(stop.Requested());
  EXPECT_LE(clock.NowMicros() - stop.RequestMicros(), 1000u);
  EXPECT_EQ(port.Log().size(), stop.LogSizeAtRequest());
  for (uint32_t base : AllAddresses()) {
    const std::vector<PortAccess> writes = AccessesAt(port.Writes(), base);
    ASSERT_EQ(writes.size(), 3u) << base;
    EXPECT_EQ(writes.back(), W(base + kHoldPort, 0)) << base;
  }
}

}  // namespace
