// The run stage on the in-memory screen over the board model on a port
// double and a fake clock, so the settling wait and the ready time-out take
// no real time.
#include "scan/scan_run.h"

#include <gtest/gtest.h>

#include <string>

#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "board/testing/scheduled_stop.h"
#include "console/keys.h"
#include "console/testing/memory_screen.h"

namespace {

constexpr uint32_t kBase = 560;

// The board model converting at once, every code mid-scale; the port log is
// kept off for the long runs.
struct ScriptedBoard {
  PortDouble port;
  BoardModel model{port, kBase};
  ScriptedBoard() {
    port.SetLogging(false);
    model.SetCodeOf([](uint8_t) { return 0x80000u; });
  }
};

struct Stage {
  Configuration cfg;
  ScanBuffer buffer;
  Stage(uint32_t points, uint32_t scans) {
    cfg.pointsPerScan = points;
    cfg.scansPerRun = scans;
    cfg.scanRate = 1000.0;
    cfg.interChannelDelay = 0;
    cfg.controlCodes[1] = 5;
    cfg.controlCodes[points + 1] = 5;
    EXPECT_TRUE(buffer.Allocate(points, scans));
  }
};

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// The stage run until the screen's script of keys has been used up; false
// when it never got there. outcome is what the stage ended with.
bool RunStageToTheScriptsEnd(Stage& stage, RunOutcome& outcome) {
  return RunUntilScriptEnds([&] { outcome = RunScanStage(stage.cfg, stage.buffer, 1.0); });
}

// Space at the next key the stage waits for, noting in shown whether rows
// row and row + 1 then said first and second.
void PressSpaceNoting(MemoryScreen& screen, int row, const char* first, const char* second, bool& shown) {
  screen.PressKeyWhen(
      [&screen, row, first, second, &shown] {
        shown = Trimmed(screen.Row(row)) == first && Trimmed(screen.Row(row + 1)) == second;
        return true;
      },
      ' ');
}

TEST(RunScanStage, CompleteRunReportAndRetry) {
  FakeClock clock;
  ScriptedBoard board;
  board.port.SetLogging(true);
  ScopedMemoryConsole console;
  MemoryScreen& screen = console.screen();
  Stage stage(2, 5);
  bool startPrompt = false;
  PressSpaceNoting(screen, 1, "Sampling will take     0.10 seconds", "press a key to start scanning, ESC to exit",
                   startPrompt);
  std::vector<std::string> report;
  screen.PressKeyWhen(
      [&] {
        for (int r = 3; r <= 8; ++r) report.push_back(Trimmed(screen.Row(r)));
        return true;
      },
      'n');
  screen.Type("xr");  // the retry prompt ignores other keys
  RunOutcome outcome = RunOutcome::kMenu;
  ASSERT_TRUE(RunUntilScriptEnds([&] { outcome = RunScanStage(stage.cfg, stage.buffer, 0.1); }));
  EXPECT_TRUE(startPrompt);
  EXPECT_EQ(outcome, RunOutcome::kRetry);
  ASSERT_EQ(report.size(), 6u);
  EXPECT_EQ(report[0], " Activating digital input will cut scan short");
  EXPECT_EQ(report[1], " 5 of 5 scans completed");
  EXPECT_EQ(report[2], "");
  EXPECT_EQ(report[3], "Sampling complete.");
  EXPECT_EQ(report[4].substr(0, 16), "Elapsed time:   ");
  EXPECT_EQ(report[5], " Do you want to save the data as a text file (Y/N)?");
  // The listing, then (1,25) is off a 25-row screen: the prompt follows it.
  EXPECT_EQ(screen.Text(0, 5, 4), "5   ");
  EXPECT_EQ(Trimmed(screen.Row(6)), "R to retry, ESC for menu");
  EXPECT_EQ(stage.buffer.Data()[9], 0x80000u);
  // The first data point's input is selected before the settling wait.
  ASSERT_FALSE(board.port.Writes().empty());
  EXPECT_EQ(board.port.Writes().front(), (PortAccess{PortAccess::kWrite, kBase, 128 + 5}));
}

TEST(RunScanStage, StoppedByTheDigitalInput) {
  FakeClock clock;
  ScriptedBoard board;
  board.model.SetDigitalInputAfter(1 + 2 * 3);  // the dropped conversion, then three scans of two
  ScopedMemoryConsole console;
  Stage stage(2, 100);
  console.screen().Type(" n\x1b");
  RunOutcome outcome = RunOutcome::kRetry;
  ASSERT_TRUE(RunStageToTheScriptsEnd(stage, outcome));
  EXPECT_EQ(outcome, RunOutcome::kMenu);
  EXPECT_EQ(stage.cfg.controlCodes[kCompletedScansEntry], 3u);
  EXPECT_EQ(console.screen().Text(0, 3, 4), "3   ");  // the listing holds the three scans
  EXPECT_EQ(Trimmed(console.screen().Row(4)), "R to retry, ESC for menu");
}

// A run cut short by the digital input and one stopped by a request (Ctrl+C)
// read the same.
TEST(RunScanStage, StoppedReportRows) {
  for (const bool byRequest : {false, true}) {
    SCOPED_TRACE(byRequest ? "stop request" : "digital input");
    FakeClock clock;
    ScriptedBoard board;
    constexpr uint64_t kTaken = 1 + 2 * 37;  // the dropped conversion, then 37 scans of two
    if (!byRequest) board.model.SetDigitalInputAfter(kTaken);
    ScheduledStop stop(clock, board.port, 0,
                       [&] { return byRequest && board.model.TakenResults().size() >= kTaken; });
    ScopedMemoryConsole console;
    MemoryScreen& screen = console.screen();
    Stage stage(2, 100);
    std::vector<std::string> report;
    screen.Type(" ");
    screen.PressKeyWhen(
        [&] {
          for (int r = 4; r <= 6; ++r) report.push_back(Trimmed(screen.Row(r)));
          return true;
        },
        kEscapeKey);
    ASSERT_FALSE(RunUntilScriptEnds([&] { RunScanStage(stage.cfg, stage.buffer, 1.0); }));
    EXPECT_EQ(stop.Requested(), byRequest);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], " Sampling stopped. 37 of 100 scans completed");
    EXPECT_EQ(report[1].substr(0, 16), "Elapsed time:   ");
    EXPECT_EQ(report[2], "");
  }
}

TEST(RunScanStage, NoBoardAnswerGoesBackToTheMenu) {
  FakeClock clock(1000);
  ScriptedBoard board;
  board.model.StopAfter(3);
  ScopedMemoryConsole console;
  MemoryScreen& screen = console.screen();
  Stage stage(1, 10);
  bool told = false;
  screen.Type(" ");
  PressSpaceNoting(screen, 5, "Unable to find Model 786", "press any key to continue", told);
  RunOutcome outcome = RunOutcome::kRetry;
  ASSERT_TRUE(RunStageToTheScriptsEnd(stage, outcome));
  EXPECT_TRUE(told) << screen.Row(5);
  EXPECT_EQ(outcome, RunOutcome::kMenu);
}

TEST(RunScanStage, EscapeAtTheStartPromptRunsNothing) {
  FakeClock clock;
  ScriptedBoard board;
  ScopedMemoryConsole console;
  Stage stage(1, 10);
  console.screen().Type("\x1b");
  RunOutcome outcome = RunOutcome::kRetry;
  ASSERT_TRUE(RunStageToTheScriptsEnd(stage, outcome));
  EXPECT_EQ(outcome, RunOutcome::kMenu);
  EXPECT_TRUE(board.model.TakenResults().empty());
}

TEST(RunScanStage, ElapsedTimeAcrossATickCounterWrap) {
  EXPECT_EQ(ElapsedTicks(0xFFFFFF00u, 0x00000100u), 0x200u);
  EXPECT_EQ(ElapsedTicks(7, 7), 0u);
  // The settling wait takes 142 ms, so the run starts about 20 ms before
  // the 32-bit counter wraps and ends after it.
  FakeClock clock(10, (uint64_t{1} << 32) - 162);
  ScriptedBoard board;
  ScopedMemoryConsole console;
  MemoryScreen& screen = console.screen();
  Stage stage(1, 50);  // 50 ms at 1000 scans per second
  std::string elapsed;
  screen.Type(" ");
  screen.PressKeyWhen(
      [&] {
        elapsed = Trimmed(screen.Row(7));
        return true;
      },
      kEscapeKey);
  ASSERT_FALSE(RunUntilScriptEnds([&] { RunScanStage(stage.cfg, stage.buffer, 1.0); }));
  ASSERT_EQ(elapsed.substr(0, 16), "Elapsed time:   ");
  const double seconds = std::stod(elapsed.substr(16));
  EXPECT_GE(seconds, 0.04);
  EXPECT_LT(seconds, 1.0);
  EXPECT_GT(clock.NowMicros() / 1000, uint64_t{1} << 32);  // the wrap was passed
}

}  // namespace
