// The instrument's runs on the board model: every reading of a run reaches
// the reader once and in order, however it takes them; a reader that falls
// behind the buffer stops the run without losing what it holds; ABORt and
// the digital input end a run, and the buffer's size follows the run.
#include "instrument/streamed_run_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "board/model786.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"

namespace {

using namespace std::chrono_literals;

// Polls until done() holds; false after a generous timeout.
template <class Done>
bool WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The board model's code for each result is its number, so that a reading
// gives back which result it was: the codes of a run in order count up by
// one, whatever its points.
uint32_t CodeOf(double volts) { return static_cast<uint32_t>(std::lround((volts + 5.0) / 9.536743e-6)); }

void ExpectConsecutive(const std::vector<double>& volts) {
  for (size_t i = 1; i < volts.size(); ++i)
    ASSERT_EQ(CodeOf(volts[i]), CodeOf(volts[i - 1]) + 1) << "reading " << i << " of " << volts.size();
}

RunRequest Request(uint32_t points, double rate, uint32_t scans, bool endless) {
  RunRequest request;
  Configuration& cfg = request.cfg;
  cfg.pointsPerScan = points;
  for (uint32_t i = 1; i <= points; ++i) cfg.controlCodes[i] = i - 1;
  cfg.averaging = 1;
  cfg.interChannelDelay = 0;
  cfg.scanRate = rate;
  cfg.scansPerRun = scans;
  cfg.polarity = kBipolarRange;
  request.endless = endless;
  return request;
}

class OnTheBoardModel : public ::testing::Test {
 protected:
  OnTheBoardModel() {
    port.SetLogging(false);
    board.SetCodeOfResult([](uint64_t number) { return static_cast<uint32_t>(number); });
  }
  PortDouble port;
  BoardModel board{port, 560, nullptr};
};

class OnTheFakeClock : public OnTheBoardModel {
 protected:
  FakeClock clock{10};
};

TEST_F(OnTheFakeClock, AFiniteRunsReadingsComeOnceAndInOrderInAnyPortions) {
  StreamedRunSource runs;
  std::string reason;
  ASSERT_TRUE(runs.Start(Request(3, 100.0, 50, false), reason)) << reason;
  std::vector<double> volts;
  // Portions that cut scans anywhere, taken while the run goes on.
  for (uint64_t portion = 1; volts.size() < 150; portion = portion % 7 + 1) {
    ASSERT_TRUE(WaitFor([&] { return runs.ReadingsWaiting() > 0 || runs.Finished(); }));
    const uint64_t waiting = runs.ReadingsWaiting();
    const size_t before = volts.size();
    runs.TakeReadings(portion, volts);
    ASSERT_EQ(volts.size() - before, std::min(portion, waiting));
    if (runs.Finished() && runs.ReadingsWaiting() == 0) break;
  }
  ASSERT_TRUE(WaitFor([&] { return runs.Finished(); }));
  EXPECT_FALSE(runs.Running());
  EXPECT_EQ(volts.size(), 150u);
  ExpectConsecutive(volts);
  EXPECT_EQ(runs.ReadingsWaiting(), 0u);
  EXPECT_EQ(runs.LastEnd().how, RunEnd::kComplete);
  EXPECT_EQ(runs.LastEnd().scans, 50u);
  EXPECT_FALSE(runs.EndedByInput());
}

// DATA:POINts? after a DATA:REMove? that took part of a scan counts the
// points of that scan still there, not the whole scan.
TEST_F(OnTheFakeClock, TheReadingsWaitingCountAScanTakenInPart) {
  StreamedRunSource runs;
  std::string reason;
  ASSERT_TRUE(runs.Start(Request(4, 100.0, 5, false), reason)) << reason;
  ASSERT_TRUE(WaitFor([&] { return runs.Finished(); }));
  EXPECT_EQ(runs.ReadingsWaiting(), 20u);
  std::vector<double> volts;
  for (const auto& [take, left] : {std::pair<uint64_t, uint64_t>{3, 17}, {2, 15}, {1, 14}, {6, 8}}) {
    runs.TakeReadings(take, volts);
    EXPECT_EQ(runs.ReadingsWaiting(), left) << "after " << volts.size() << " taken";
  }
  std::vector<double> copy;
  runs.CopyReadings(UINT64_MAX, copy);
  EXPECT_EQ(copy.size(), 8u);
  EXPECT_EQ(runs.ReadingsWaiting(), 8u) << "a copy takes none";
  runs.TakeReadings(100, volts);
  EXPECT_EQ(volts.size(), 20u);
  ExpectConsecutive(volts);
  EXPECT_EQ(runs.ReadingsWaiting(), 0u);
}

TEST_F(OnTheFakeClock, DiscardEndsTheRunAndForgetsItsReadings) {
  StreamedRunSource runs;
  std::string reason;
  ASSERT_TRUE(runs.Start(Request(2, 1000.0, 0, true), reason)) << reason;
  ASSERT_TRUE(WaitFor([&] { return runs.ReadingsWaiting() > 10; }));
  runs.Discard();
  EXPECT_FALSE(runs.Running());
  EXPECT_FALSE(runs.Finished());
  EXPECT_EQ(runs.ReadingsWaiting(), 0u);
  EXPECT_EQ(runs.LastEnd().how, RunEnd::kNone);
  ASSERT_TRUE(runs.Start(Request(2, 1000.0, 3, false), reason)) << reason;
  ASSERT_TRUE(WaitFor([&] { return runs.Finished(); }));
  EXPECT_EQ(runs.ReadingsWaiting(), 6u) << "a new run after it starts afresh";
}

TEST_F(OnTheFakeClock, AReaderThatFallsBehindStopsTheRunAndKeepsEveryReading) {
  StreamedRunSource runs;
  std::string reason;
  ASSERT_TRUE(runs.Start(Request(2, 1000.0, 0, true), reason)) << reason;
  ASSERT_TRUE(WaitFor([&] { return runs.Finished(); }));
  const size_t held = runs.BufferScans();
  EXPECT_GE(held, 10000u) << "ten seconds at 1000 scans a second";
  EXPECT_EQ(runs.LastEnd().how, RunEnd::kBufferFull);
  EXPECT_EQ(runs.LastEnd().scans, held);
  ASSERT_EQ(runs.ReadingsWaiting(), 2 * held);
  std::vector<double> copied, taken;
  runs.CopyReadings(5, copied);
  EXPECT_EQ(runs.ReadingsWaiting(), 2 * held) << "a copy leaves them waiting";
  runs.TakeReadings(UINT64_MAX, taken);
  EXPECT_EQ(taken.size(), 2 * held);
  EXPECT_EQ(std::vector<double>(taken.begin(), taken.begin() + 5), copied);
  ExpectConsecutive(taken);
}

TEST_F(OnTheFakeClock, TheDigitalInputEndsTheRun) {
  board.SetDigitalInputAfter(41);
  StreamedRunSource runs;
  std::string reason;
  ASSERT_TRUE(runs.Start(Request(4, 100.0, 1000, false), reason)) << reason;
  ASSERT_TRUE(WaitFor([&] { return runs.Finished(); }));
  EXPECT_TRUE(runs.EndedByInput());
  EXPECT_EQ(runs.LastEnd().how, RunEnd::kStoppedByInput);
  EXPECT_EQ(runs.ReadingsWaiting(), 4 * runs.LastEnd().scans);
  EXPECT_LT(runs.LastEnd().scans, 1000u);
}

// On the real clock, so that the run keeps to its grid while it is read.
TEST_F(OnTheBoardModel, AbortEndsARunAndWhatItTookStaysToBeRead) {
  StreamedRunSource runs;
  std::string reason;
  ASSERT_TRUE(runs.Start(Request(2, 1000.0, 0, true), reason)) << reason;
  std::vector<double> volts;
  ASSERT_TRUE(WaitFor([&] {
    runs.TakeReadings(3, volts);
    return volts.size() >= 100;
  }));
  EXPECT_TRUE(runs.Running());
  runs.Abort();
  EXPECT_FALSE(runs.Running());
  EXPECT_TRUE(runs.Finished());
  EXPECT_EQ(runs.LastEnd().how, RunEnd::kAborted);
  runs.TakeReadings(UINT64_MAX, volts);
  EXPECT_EQ(volts.size(), 2 * runs.LastEnd().scans);
  ExpectConsecutive(volts);

  // Again, at once: the settling wait before the first scan ends too.
  ASSERT_TRUE(runs.Start(Request(2, 1000.0, 0, true), reason)) << reason;
  EXPECT_EQ(runs.ReadingsWaiting(), 0u) << "a new run starts with an empty buffer";
  runs.Abort();
  EXPECT_EQ(runs.LastEnd().how, RunEnd::kAborted);
  EXPECT_EQ(runs.LastEnd().scans, 0u);
}

TEST(BufferedScans, TenSecondsOfScansOrTheWholeRun) {
  const struct {
    double rate;
    uint32_t scans;
    bool endless;
    size_t expected;
  } cases[] = {
      {1000.0, 0, true, 10000},     // ten seconds
      {1000.0, 5, true, 10000},     // the count does not matter
      {1000.0, 1000, false, 1000},  // the whole run
      {1000.0, 100000, false, 10000}, {0.5, 0, true, kMinimumQueueScans}, {0.5, 3, false, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BufferedScansFor(Request(1, c.rate, c.scans, c.endless)), c.expected)
        << c.rate << " Hz, " << c.scans << (c.endless ? " endless" : "");
}

}  // namespace
