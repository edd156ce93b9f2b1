/*
 * Checks the watch chart and the line reader behind it without a terminal. A made-up recording
 * goes line by line through TakeLine into a view, DrawWatchScreen turns the view into cells, and
 * the checks read either the cells or a character grid they are painted on. The last test stops at
 * the view and draws nothing.
 */
#include "watch/watch_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "watch/watch_view.h"

namespace {

// A csv of two codes over 10 s at 100 scans a second: code 0 flat at 1 V
// with a little noise, code 1 a step from 0 to 2 V at 5 s.
std::vector<std::string> StepRecording(bool ended) {
  std::vector<std::string> lines = {"# adc786: scan",   "# start: 2027-01-03T15:00:00.000+00:00",
                                    "# range: bipolar", "# rate: 100 Hz",
                                    "# codes: 0 1",     "scan,time_s,code_0_mV,code_1_mV"};
  for (int scan = 0; scan <= 1000; ++scan) {
    char row[96];
    // Scan numbers start at 1 but times at 0: scan 500 gives "501,5.000000,1000.020,2000.000", the
    // first row after the step.
    std::snprintf(row, sizeof row, "%d,%.6f,%.3f,%.3f", scan + 1, scan * 0.01, 1000.0 + (scan % 3) * 0.01,
                  scan < 500 ? 0.0 : 2000.0);
    lines.push_back(row);
  }
  // Without this line the run counts as still growing, and the status row says "following".
  if (ended) lines.push_back("# end: 1001 scans (complete)");
  return lines;
}

WatchView ViewOf(const std::vector<std::string>& lines) {
  // No codes and 0 seconds ask for every code over the whole run.
  WatchView view = MakeWatchView("run.csv", {}, 0.0);
  for (const std::string& line : lines) EXPECT_TRUE(TakeLine(view, line)) << line << ": " << view.problem;
  return view;
}

// The cells as the terminal would show them (ASCII: one byte a column).
std::vector<std::string> Screen(const std::vector<CellText>& cells, int columns, int rows) {
  // Blank cells stay spaces, which is how the step test tells an empty cell from a drawn one.
  std::vector<std::string> screen(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), ' '));
  // Later cells overwrite earlier ones, and text past the right edge is cut; a cell's row must lie
  // within rows.
  for (const CellText& cell : cells)
    for (size_t i = 0; i < cell.text.size() && cell.column + static_cast<int>(i) < columns; ++i)
      screen[static_cast<size_t>(cell.row)][static_cast<size_t>(cell.column) + i] = cell.text[i];
  return screen;
}

std::string Dump(const std::vector<std::string>& screen) {
  std::string text;
  for (const std::string& row : screen) text += row + "\n";
  return text;
}

TEST(WatchScreen, AStepShowsInItsStripAtItsTime) {
  const WatchView view = ViewOf(StepRecording(true));
  const std::vector<std::string> screen = Screen(DrawWatchScreen(view, 80, 25, DotStyle::kPlain), 80, 25);
  const std::string dump = Dump(screen);
  // 22 strip rows, 11 a code: code 1's strip is rows 12..22.
  EXPECT_EQ(screen[1].substr(0, 6), "code 0") << dump;
  EXPECT_EQ(screen[12].substr(0, 6), "code 1") << dump;
  EXPECT_NE(screen[12].find("2000.000 mV"), std::string::npos) << dump;
  EXPECT_NE(screen[13].find("min 0.000"), std::string::npos) << dump;
  EXPECT_NE(screen[13].find("max 2000.000"), std::string::npos) << dump;
  // With a label width of 28, left is 29 and width 51, so step is 29 + 25 = column 54.
  const int left = kWatchLabelWidth + 1, width = 80 - left;
  const int step = left + width / 2;  // 5 s of 10
  for (int x = left; x < 80; ++x) {
    int top = -1, bottom = -1;
    for (int row = 12; row <= 22; ++row)
      if (screen[static_cast<size_t>(row)][static_cast<size_t>(x)] != ' ') {
        if (top < 0) top = row;
        bottom = row;
      }
    // top stays -1 in a blank column, so this also demands a line without gaps.
    ASSERT_GE(top, 0) << "column " << x << "\n" << dump;
    // One column either side of the step is left to rounding: 29 to 52 count as before it, 56 to
    // 79 as after.
    if (x < step - 1) {
      // The topmost mark being on the last row means nothing is drawn higher up.
      EXPECT_EQ(top, 22) << "before the step, column " << x << "\n" << dump;
    } else if (x > step + 1) {
      EXPECT_EQ(bottom, 12) << "after the step, column " << x << "\n" << dump;
    }
  }
  // The step column spans the strip.
  bool spanned = false;
  // One and the same column must be marked on both the top and bottom rows.
  for (int x = step - 1; x <= step + 1; ++x)
    spanned = spanned || (screen[12][static_cast<size_t>(x)] != ' ' && screen[22][static_cast<size_t>(x)] != ' ');
  EXPECT_TRUE(spanned) << dump;
  // The time axis carries the run's seconds, and the status how it ended.
  EXPECT_NE(screen[23].find("|0 s"), std::string::npos) << dump;
  EXPECT_NE(screen[23].find("|5 s"), std::string::npos) << dump;
  EXPECT_NE(screen[24].find("run ended: 1001 scans (complete)"), std::string::npos) << dump;
}

TEST(WatchScreen, BrailleCellsAndOneScaleForAll) {
  WatchView view = ViewOf(StepRecording(false));
  // Can be set after the reading, since TakeLine never looks at it. The readings span 0 to 2000
  // mV, and the scale expected below adds 100 at each end.
  view.commonScale = true;
  const std::vector<CellText> cells = DrawWatchScreen(view, 100, 30, DotStyle::kBraille);
  bool braille = false, common = false, following = false;
  for (const CellText& cell : cells) {
    // Braille patterns, U+2800 to U+28FF, start with the bytes E2 A0 to E2 A3 in UTF-8; finding
    // the first or last quarter is enough.
    braille = braille || cell.text.find("\xE2\xA3") != std::string::npos ||
              cell.text.find("\xE2\xA0") != std::string::npos;
    // One scale: both strips from -100 to 2100 mV.
    common = common || cell.text.find("all -100.000..2100.000") != std::string::npos;
    following = following || cell.text.find("following; one scale for all strips") != std::string::npos;
  }
  EXPECT_TRUE(braille);
  EXPECT_TRUE(common);
  EXPECT_TRUE(following);
}

TEST(WatchScreen, TooSmallATerminalIsSaidSo) {
  const WatchView view = ViewOf(StepRecording(true));
  const std::vector<CellText> cells = DrawWatchScreen(view, 79, 25, DotStyle::kPlain);
  // Stops the test here if there is no cell, as the next line reads the first.
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].text, "adc786 watch needs a terminal of at least 80x25; this one is 79x25.");
}

TEST(WatchView, ALineThatIsNoRecordingsStopsTheReading) {
  WatchView view = MakeWatchView("x", {}, 0.0);
  EXPECT_FALSE(TakeLine(view, "hello"));
  EXPECT_FALSE(view.problem.empty());
  // The header passes even though code 7 is absent: codes are matched only at the first data row,
  // so the loop has to get that far.
  WatchView codes = MakeWatchView("x", {7}, 0.0);
  for (const std::string& line : StepRecording(false)) {
    if (!TakeLine(codes, line)) break;
  }
  EXPECT_NE(codes.problem.find("code 7 is not in the recording"), std::string::npos) << codes.problem;
}

}  // namespace
