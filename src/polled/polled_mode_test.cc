// The polled loop on the in-memory screen: the reading column, the
// statistics block, the digital input, the cursor and the keys.
#include "polled/polled_mode.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/keys.h"
#include "polled/testing/polled_test_board.h"

namespace {

std::string ReadingText(double millivolts) {
  char text[32];
  std::snprintf(text, sizeof text, "  %10.3lf      ", millivolts);
  return text;
}

// Unipolar results 50000 x i: reading i is 238.4186 x i mV.
uint32_t CodeOf(int i) { return 50000u * static_cast<uint32_t>(i); }
double MillivoltsOf(int i) { return ReadingVolts(CodeOf(i), 0) * 1000.0; }

struct LoopBoard : PolledTestBoard {
  LoopBoard() {
    cfg.polarity = 0;
    code = CodeOf;
  }
  // Esc once `readings` readings are on the screen; true when the mode returned.
  bool RunFor(int readings) {
    screen().PressKeyWhen([this, readings] { return resultsTaken() >= readings; }, kEscapeKey);
    return RunUntilScriptEnds([this] { RunPolledMode(cfg, stats); });
  }
  bool StatisticsShown() { return screen().Text(40, 14, 7) == "Maximum"; }
  // The text of the cells that `text` would cover at (column,row).
  std::string At(int column, int row, const std::string& text) {
    return screen().Text(column, row, static_cast<int>(text.size()));
  }
};

TEST(PolledLoop, DrawsTheFixedTextsAtTheirPlaces) {
  LoopBoard board;
  board.cfg.channelCode = 0x13;
  board.cfg.averaging = 16;
  board.cfg.calibrationTime = 1000;
  ASSERT_TRUE(board.RunFor(1));
  MemoryScreen& s = board.screen();
  // The one reading is the mean of the first 16 results, 50000 x 8.5.
  EXPECT_EQ(s.Dump(), ScreenText(R"(

               POLLED  MENU   Vorlek Labs Model 786

     C) A/D input Channel    1             A) Averaging            16
     E) External sub-channel 3             R) Recalibrate
     P) uniPolar                           Digital input off





      Millivolts

      2026.558








                                        A/D clock 3.58 MHz

  Press ESC for menu
)"));
}

TEST(PolledLoop, TheStatisticsBlockFirstAppearsAfterTheTenthReading) {
  {
    LoopBoard board;
    ASSERT_TRUE(board.RunFor(9));
    EXPECT_EQ(board.resultsTaken(), 9);
    EXPECT_FALSE(board.StatisticsShown()) << board.screen().Row(14);
    EXPECT_EQ(board.screen().Text(2, 21, 18), ReadingText(MillivoltsOf(9)));
  }
  LoopBoard board;
  ASSERT_TRUE(board.RunFor(10));
  EXPECT_EQ(board.resultsTaken(), 10);
  MemoryScreen& s = board.screen();
  char line[64];
  std::snprintf(line, sizeof line, "Maximum     %8.3lf mv       ", MillivoltsOf(10));
  EXPECT_EQ(board.At(40, 14, line), line);
  std::snprintf(line, sizeof line, "Minimum     %8.3lf mv       ", MillivoltsOf(1));
  EXPECT_EQ(board.At(40, 15, line), line);
  std::snprintf(line, sizeof line, "Delta       %8.3lf mv       ", MillivoltsOf(10) - MillivoltsOf(1));
  EXPECT_EQ(board.At(40, 16, line), line);
  // No window has closed yet: the start figures.
  for (const auto& [row, text] :
       {std::pair{17, "Average        0.000 mv       "}, std::pair{19, "Standard deviation     0.000 mv   "},
        std::pair{20, "Effective Resolution    0.0  bits"}})
    EXPECT_EQ(board.At(40, row, text), text);
  EXPECT_EQ(s.Text(40, 18, 40), std::string(40, ' '));
  EXPECT_EQ(s.Text(2, 22, 18), ReadingText(MillivoltsOf(10)));
}

TEST(PolledLoop, TheEleventhReadingOverwritesRowThirteen) {
  LoopBoard board;
  ASSERT_TRUE(board.RunFor(11));
  MemoryScreen& s = board.screen();
  EXPECT_EQ(s.Text(2, 13, 18), ReadingText(MillivoltsOf(11)));
  for (int row = 14; row <= 22; ++row)
    EXPECT_EQ(s.Text(2, row, 18), ReadingText(MillivoltsOf(row - 12))) << "row " << row;
  EXPECT_EQ(s.Text(0, 12, 20), std::string(20, ' '));
  EXPECT_EQ(s.Text(0, 23, 20), std::string(20, ' '));
}

TEST(PolledLoop, ShowsTheDigitalInputAfterEveryReadingAndHidesTheCursorMeanwhile) {
  LoopBoard board;
  bool hiddenWhileReading = false;
  board.screen().PressKeyWhen(
      [&] {
        if (board.resultsTaken() < 3) return false;
        hiddenWhileReading = !board.screen().CursorVisible();
        board.model.SetDigitalInputAfter(0);  // the digital input goes active
        return board.screen().Text(43, 5, 17) == "Digital input on ";
      },
      kEscapeKey);
  ASSERT_TRUE(RunUntilScriptEnds([&] { RunPolledMode(board.cfg, board.stats); }));
  EXPECT_EQ(board.resultsTaken(), 4);  // one more reading showed it
  EXPECT_TRUE(hiddenWhileReading);
  EXPECT_TRUE(board.screen().CursorVisible());
}

TEST(PolledLoop, AReadingTimeOutShowsAsMinusTenVoltsAndIsTheMinimum) {
  LoopBoard board;
  board.model.StopAfter(0);  // the converter never becomes ready
  board.screen().PressKeyWhen([&] { return board.screen().Text(40, 15, 22) == "Minimum     -10000.000"; },
                              kEscapeKey);
  ASSERT_TRUE(RunUntilScriptEnds([&] { RunPolledMode(board.cfg, board.stats); }));
  EXPECT_EQ(board.screen().Text(2, 13, 18), ReadingText(-10000.0));
  EXPECT_EQ(board.stats.minimum, -10000.0);
  EXPECT_EQ(board.stats.maximum, -6000.0);
  EXPECT_EQ(board.resultsTaken(), 0);
}

TEST(PolledLoop, LowerCaseKeysActAsUpperCaseAndReadingsGoOnBelowTheLast) {
  LoopBoard board;
  board.cfg.channelCode = 0x02;
  board.screen().PressKeyWhen([&] { return board.resultsTaken() >= 3; }, 'c');
  board.screen().PressKeyWhen([&] { return board.resultsTaken() >= 4; }, 'p');
  board.screen().PressKeyWhen([&] { return board.resultsTaken() >= 5; }, kEscapeKey);
  ASSERT_TRUE(RunUntilScriptEnds([&] { RunPolledMode(board.cfg, board.stats); }));
  EXPECT_EQ(board.cfg.channelCode, 0x12);
  EXPECT_EQ(board.cfg.polarity, 128u);
  // Readings 4 and 5 on rows 16 and 17, in the range of their time.
  EXPECT_EQ(board.screen().Text(2, 16, 18), ReadingText(MillivoltsOf(4)));
  EXPECT_EQ(board.screen().Text(2, 17, 18), ReadingText(ReadingVolts(CodeOf(5), 128) * 1000.0));
  EXPECT_EQ(board.screen().Text(5, 3, 25), "C) A/D input Channel    1");
}

// Down gives 224 then 80, and 80 is P: the range changes before the next
// reading, not when some later key comes.
TEST(PolledLoop, DownActsAsPAtOnce) {
  LoopBoard board;
  board.screen().PressKeyWhen([&] { return board.resultsTaken() >= 3; }, 224, 80);
  board.screen().PressKeyWhen([&] { return board.resultsTaken() >= 6; }, kEscapeKey);
  ASSERT_TRUE(RunUntilScriptEnds([&] { RunPolledMode(board.cfg, board.stats); }));
  EXPECT_EQ(board.cfg.polarity, 128u);
  for (int reading = 4; reading <= 6; ++reading) {
    EXPECT_EQ(board.screen().Text(2, 12 + reading, 18),
              ReadingText(ReadingVolts(CodeOf(reading), kBipolarRange) * 1000.0))
        << "reading " << reading;
  }
}

// The board may still be on another input (the last of a scan): the polled
// input is selected before the settling wait, so the first readings are
// settled ones, not the transient from the old input.
TEST(PolledLoop, ThePolledInputIsSelectedBeforeTheSettlingWait) {
  LoopBoard board;
  board.cfg.channelCode = 0x13;
  board.cfg.polarity = 128;
  bool waitSeen = false;
  std::vector<uint32_t> writesAtWait;
  board.clock.SetOnRead([&](uint64_t) {
    if (waitSeen || board.screen().Row(24).find("waiting settling time...") == std::string::npos) return;
    waitSeen = true;
    writesAtWait = board.ControlWrites();
  });
  ASSERT_TRUE(board.RunFor(1));
  ASSERT_TRUE(waitSeen);
  EXPECT_EQ(writesAtWait, std::vector<uint32_t>{128 + 0x13});
}

TEST(PolledLoop, EachVisitRestartsTheWindowButKeepsTheExtremesAndTheFigures) {
  LoopBoard board;
  board.cfg.calibrationTime = 6000;  // windows of 40
  board.code = [](int) { return 1000u; };
  board.stats.windowCount = 30;
  board.stats.average = 42.0;
  TrackExtremes(board.stats, -1.0);
  ASSERT_TRUE(board.RunFor(39));
  EXPECT_EQ(board.stats.windowCount, 40);
  EXPECT_EQ(board.stats.average, 42.0);
  EXPECT_EQ(board.stats.minimum, -1.0);
  EXPECT_EQ(board.stats.maximum, ReadingVolts(1000, 0) * 1000.0);
}

}  // namespace
