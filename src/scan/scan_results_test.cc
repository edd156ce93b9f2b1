// The listing and the save dialog on the in-memory screen, over a block
// filled by the test. The save dialog writes into a fresh working folder.
#include "scan/scan_export.h"
#include "scan/scan_listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "console/testing/memory_screen.h"
#include "measure/scan_text.h"
#include "support/temp_folder.h"

namespace {

std::string Line(const std::string& text) { return " " + text + "\r"; }

// A block of scans x points holding codes that show as distinct values.
struct Filled {
  // The polarity keeps its default, while Value converts with 128; the expected rows match only as
  // long as both give the same millivolts.
  Configuration cfg;
  ScanBuffer buffer;
  Filled(uint32_t points, uint32_t scans, uint32_t completed) {
    cfg.pointsPerScan = points;
    cfg.scansPerRun = scans;
    cfg.controlCodes[kCompletedScansEntry] = completed;
    // A constructor cannot use ASSERT_TRUE, so a refused block is recorded and the fill below runs
    // over zero entries.
    EXPECT_TRUE(buffer.Allocate(points, scans));
    // Scans past the completed ones are filled too, so listing or saving one of them would show.
    // At polarity 128 entry 0 is 0.000 mV and each entry adds about 9.537 mV.
    for (uint32_t i = 0; i < buffer.Entries(); ++i) buffer.Data()[i] = 524288 + i * 1000;
  }
};

std::string Value(uint32_t code) {
  char text[kMaxFixedText + 1];
  *AppendFixed3(text, ScanMillivolts(code, 128)) = '\0';
  return text;
}

// The scan number takes 4 cells and each value 10. After six values the cursor is at column 64,
// after seven at 74, which is past 70, so the eighth starts a new row behind four blanks.
TEST(ShowScanResults, SevenValuesFillALineAndTheEighthWraps) {
  ScopedMemoryConsole console;
  Filled run(8, 2, 2);
  ASSERT_TRUE(RunUntilScriptEnds([&] { ShowScanResults(run.cfg, run.buffer); }));
  const MemoryScreen& screen = console.screen();
  EXPECT_EQ(screen.Row(0), "any key to continue, ESC to end" + std::string(49, ' '));
  std::string first = "1   ";
  for (uint32_t p = 0; p < 7; ++p) first += " " + Value(524288 + p * 1000) + " ";
  EXPECT_EQ(screen.Text(0, 1, 74), first);
  EXPECT_EQ(screen.Text(0, 2, 14), "     " + Value(524288 + 7000) + " ");  // under the values
  EXPECT_EQ(screen.Text(0, 3, 4), "2   ");
  // Each scan takes two rows, 1 to 2 and 3 to 4, and the newline after the second leaves the
  // cursor on row 5.
  EXPECT_EQ(screen.CursorRow(), 5);
}

TEST(ShowScanResults, OnlyCompletedScansAreListed) {
  ScopedMemoryConsole console;
  Filled run(2, 10, 3);
  ASSERT_TRUE(RunUntilScriptEnds([&] { ShowScanResults(run.cfg, run.buffer); }));
  EXPECT_EQ(console.screen().Text(0, 3, 4), "3   ");
  // Row 4 is where a fourth scan would appear, one that the block holds but the run did not
  // complete.
  EXPECT_EQ(console.screen().Row(4), std::string(80, ' '));
  Filled none(2, 10, 0);
  ASSERT_TRUE(RunUntilScriptEnds([&] { ShowScanResults(none.cfg, none.buffer); }));
  EXPECT_EQ(console.screen().Row(1), std::string(80, ' '));
}

TEST(ShowScanResults, A25RowConsoleScrollsWithoutPausing) {
  ScopedMemoryConsole console;
  Filled run(1, 60, 60);
  ASSERT_TRUE(RunUntilScriptEnds([&] { ShowScanResults(run.cfg, run.buffer); }));  // no key asked
  // The cursor cannot get past row 24 here. The newline after scan 60 scrolls once more and leaves
  // that scan on row 23, above an empty last row.
  EXPECT_EQ(console.screen().Text(0, 23, 4), "60  ");
}

TEST(ShowScanResults, ATallerConsolePausesPastRow24AndGoesOnFromTheTop) {
  ScopedMemoryConsole console(40);
  MemoryScreen& screen = console.screen();
  Filled run(1, 30, 30);
  // Stays -1 if the listing never waits for a key, which no real row can equal.
  int pausedAtRow = -1;
  screen.PressKeyWhen(
      [&] {
        pausedAtRow = screen.CursorRow();
        return true;
      },
      ' ');
  ASSERT_TRUE(RunUntilScriptEnds([&] { ShowScanResults(run.cfg, run.buffer); }));
  EXPECT_EQ(pausedAtRow, 25);  // scan 24 ended on row 24
  EXPECT_EQ(screen.Text(0, 24, 4), "24  ");
  // The page restarts at column 1, so the "1" of the old scan 1 stays in column 0 in front of
  // "25". The newline then returns to column 0, and scan 26 starts there.
  EXPECT_EQ(screen.Text(0, 1, 5), "125  ");  // the next page from (1,1), over the old one
  EXPECT_EQ(screen.Text(0, 2, 4), "26  ");
  // Scans 25 to 30 fill rows 1 to 6, so row 7 is the first one not written over.
  EXPECT_EQ(screen.Text(0, 7, 4), "7   ");  // the old page below
}

TEST(ShowScanResults, EscapeAtThePauseEndsTheListingAndKeepsTheData) {
  ScopedMemoryConsole console(40);
  Filled run(1, 30, 30);
  console.screen().Type("\x1b");
  ASSERT_TRUE(RunUntilScriptEnds([&] { ShowScanResults(run.cfg, run.buffer); }));
  // Had the listing gone on, scan 25 would have turned this row into "125 ".
  EXPECT_EQ(console.screen().Text(0, 1, 4), "1   ");
  EXPECT_TRUE(run.buffer.Held());
}

// --- the save dialog ----------------------------------------------------------

class SaveScanDataTest : public ::testing::Test {
 protected:
  // The tests save under relative names, so a test must not go on unless the working folder was
  // entered.
  void SetUp() override { ASSERT_TRUE(work_.Entered()); }
  std::set<std::string> Names() const { return work_.folder().Names(); }
  static std::string Contents(const std::string& path) { return ScopedTempFolder::Contents(path); }
  // The save prompt's place, as the run stage leaves the cursor.
  static void AtSavePrompt() { MoveCursor(52, 8); }

  ScopedWorkingFolder work_{"scan_test"};
};

TEST_F(SaveScanDataTest, SavesTheCompletedScansAndSaysSo) {
  ScopedMemoryConsole console;
  Filled run(2, 5, 3);
  // The lowest and highest codes, which give the two ends of the range in the first line of the
  // file.
  run.buffer.Data()[0] = 0;
  run.buffer.Data()[1] = 1048575;
  console.screen().Type(Line("data.txt"));
  ASSERT_TRUE(RunUntilScriptEnds([&] {
    AtSavePrompt();
    SaveScanData(run.cfg, run.buffer);
  }));
  const MemoryScreen& screen = console.screen();
  EXPECT_EQ(screen.Text(0, 10, 41), "Enter the name of the text file data.txt ");
  // The closing message starts at column 1 of the "Saving data..." row, so the S in column 0
  // remains and the rest is written over.
  EXPECT_EQ(screen.Text(0, 11, 40), "SData saved in file data.txt" + std::string(12, ' '));
  EXPECT_EQ(Names(), std::set<std::string>{"data.txt"});
  const std::string text = Contents("data.txt");
  // -5000.000 is nine characters in a field of eight, so it pushes the rest of the line one cell
  // to the right.
  EXPECT_EQ(text.substr(0, 26), "1      -5000.000 4999.990\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

// Leading blanks are skipped, and the 20 letters a to t end at m, the 13th. The second save reads
// "one two" and takes "one".
TEST_F(SaveScanDataTest, ANameOf20CharactersIsCutTo13AndOnlyTheFirstWordCounts) {
  ScopedMemoryConsole console;
  Filled run(1, 1, 1);
  console.screen().Type(Line("   abcdefghijklmnopqrst") + Line("one two"));
  ASSERT_TRUE(RunUntilScriptEnds([&] {
    SaveScanData(run.cfg, run.buffer);
    SaveScanData(run.cfg, run.buffer);
  }));
  EXPECT_EQ(Names(), (std::set<std::string>{"abcdefghijklm", "one"}));
}

// Without a word on the line the dialog returns before it opens a file or prints, so row 11, where
// its messages go, stays blank.
TEST_F(SaveScanDataTest, AnEmptyLineSavesNothingAndSaysNothing) {
  ScopedMemoryConsole console;
  Filled run(1, 1, 1);
  console.screen().Type(Line("   "));
  ASSERT_TRUE(RunUntilScriptEnds([&] {
    AtSavePrompt();
    SaveScanData(run.cfg, run.buffer);
  }));
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(console.screen().Row(11), std::string(80, ' '));
}

TEST_F(SaveScanDataTest, AFileThatCannotBeCreatedIsTold) {
  for (const char* name : {"nofolder/x", "adir"}) {
    ScopedMemoryConsole console;
    // The folder made for the first name is still there for the second, so EEXIST is accepted.
    ASSERT_EQ(::mkdir("adir", 0755) == 0 || errno == EEXIST, true);
    Filled run(1, 1, 1);
    MemoryScreen& screen = console.screen();
    screen.Type(Line(name));
    bool toldBeforeTheKey = false;
    screen.PressKeyWhen(
        [&] {
          // Checked while the dialog waits for its key, so the message has to be on the screen
          // before the key is given. The prefix is 20 characters and the name is padded to 20,
          // which makes the 40 compared.
          toldBeforeTheKey = screen.Text(0, 11, 40) == "unable to open file " + std::string(name) +
                                                           std::string(20 - std::string(name).size(), ' ') &&
                             screen.Text(0, 12, 26) == "Press any key to continue ";
          return true;
        },
        ' ');
    ASSERT_TRUE(RunUntilScriptEnds([&] {
      AtSavePrompt();
      SaveScanData(run.cfg, run.buffer);
    }));
    EXPECT_TRUE(toldBeforeTheKey) << name << "\n" << screen.Row(11) << "\n" << screen.Row(12);
    // No key left over means that the dialog did wait for one.
    EXPECT_FALSE(screen.KeysLeft());
    EXPECT_EQ(Names(), std::set<std::string>{"adir"});
  }
}

// A write that fails is told on a row of its own, below "Saving data...".
TEST_F(SaveScanDataTest, AFailedWriteIsToldOnItsOwnRow) {
  // /dev/full can be opened but refuses every write with a full-device error, which takes the
  // dialog past the open and into the failed write.
  ScopedMemoryConsole console;
  Filled run(1, 1, 1);
  MemoryScreen& screen = console.screen();
  screen.Type(Line("/dev/full"));
  bool toldBeforeTheKey = false;
  screen.PressKeyWhen(
      [&] {
        // The failure text begins with a newline, so "Saving data..." keeps row 11 and the two
        // lines of the message follow on rows 12 and 13.
        toldBeforeTheKey = screen.Text(0, 11, 20) == "Saving data...      " &&
                           screen.Text(0, 12, 40) == "unable to write file /dev/full          " &&
                           screen.Text(0, 13, 26) == "Press any key to continue ";
        return true;
      },
      ' ');
  ASSERT_TRUE(RunUntilScriptEnds([&] {
    AtSavePrompt();
    SaveScanData(run.cfg, run.buffer);
  }));
  EXPECT_TRUE(toldBeforeTheKey) << screen.Row(11) << "\n" << screen.Row(12) << "\n" << screen.Row(13);
  EXPECT_FALSE(screen.KeysLeft());
}

}  // namespace
