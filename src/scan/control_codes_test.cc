// The control-code review, table screen and editor on the in-memory screen.
// Each entry's line starts with a throwaway key (a line entry's first key
// is not part of the line).
#include "scan/control_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/testing/memory_screen.h"

namespace {

// The leading space is the throwaway key, so Line("i") leaves "i" as the entry and Line("") is a
// bare RETURN.
std::string Line(const std::string& text) { return " " + text + "\r"; }

// Points count from 1: codes[0] goes to entry 1, because entry 0 is the increment seed. codes may
// be shorter than points; the remaining entries keep the Configuration's defaults.
Configuration WithCodes(uint32_t points, std::vector<uint32_t> codes) {
  Configuration cfg;
  cfg.pointsPerScan = points;
  for (size_t i = 0; i < codes.size(); ++i) cfg.controlCodes[i + 1] = codes[i];
  return cfg;
}

// Leaves out the seed in entry 0 and the wrap-around entry behind the last point, so cases compare
// the points' codes alone.
std::vector<uint32_t> Codes(const Configuration& cfg) {
  return std::vector<uint32_t>(cfg.controlCodes.begin() + 1, cfg.controlCodes.begin() + 1 + cfg.pointsPerScan);
}

// Sixteen is the edge: point 16 stands in row 19, and the step to row 20 opens a new block only
// when more points follow.
TEST(ShowControlCodes, SixteenPointsFitTheFirstBlock) {
  ScopedMemoryConsole console;
  Configuration cfg = WithCodes(16, {});
  // Codes 5 to 20 differ from their point numbers, so a mix-up of the two columns would show, and
  // both one-digit and two-digit codes are printed.
  for (uint32_t i = 1; i <= 16; ++i) cfg.controlCodes[i] = i + 4;
  ShowControlCodes(cfg);
  const MemoryScreen& screen = console.screen();
  // No second block: its header stays blank too.
  EXPECT_EQ(screen.Dump(), ScreenText(R"(

   data
  point   CCode

     1       5
     2       6
     3       7
     4       8
     5       9
     6      10
     7      11
     8      12
     9      13
    10      14
    11      15
    12      16
    13      17
    14      18
    15      19
    16      20




          Press RETURN to leave unchanged, I to increment
)"));
  EXPECT_EQ(cfg.controlCodes[17], cfg.controlCodes[1]);  // the wrap-around entry
}

// Point 17 is the first past row 19, so it moves to row 4 at column 1 + 19 = 20, and the second
// header is printed with that move.
TEST(ShowControlCodes, SeventeenPointsOpenTheSecondBlock) {
  ScopedMemoryConsole console;
  Configuration cfg = WithCodes(17, {});
  cfg.controlCodes[17] = 9;
  ShowControlCodes(cfg);
  const MemoryScreen& screen = console.screen();
  EXPECT_EQ(screen.Dump(), ScreenText(R"(

   data               data
  point   CCode       point   CCode

     1       0         17       9
     2       0
     3       0
     4       0
     5       0
     6       0
     7       0
     8       0
     9       0
    10       0
    11       0
    12       0
    13       0
    14       0
    15       0
    16       0




          Press RETURN to leave unchanged, I to increment
)"));
  EXPECT_EQ(cfg.controlCodes[18], cfg.controlCodes[1]);
}

TEST(ShowControlCodes, OnePointHasNoIncrementHint) {
  ScopedMemoryConsole console;
  Configuration cfg = WithCodes(1, {3});
  ShowControlCodes(cfg);
  EXPECT_EQ(console.screen().Text(10, 24, 50), "Press RETURN to leave unchanged" + std::string(19, ' '));
  EXPECT_EQ(cfg.controlCodes[2], 3u);
}

// One editor pass: the codes before, what is typed, and the codes after. Once increment mode is on
// the editor reads no more lines, so lines can be shorter than points.
struct EditCase {
  const char* name;
  uint32_t points;
  std::vector<uint32_t> before;
  std::vector<std::string> lines;  // one per entry read
  std::vector<uint32_t> after;
};

// The wrap case runs 30, then 30 + 1 = 31, then 32, which is past the highest code and becomes 0,
// and on to 5. In " i" the entry begins with a blank, so it is neither the increment key nor a
// number and the 6 stays.
TEST(EditControlCodes, EntriesAndIncrementMode) {
  const EditCase cases[] = {
      {"i at entry 1", 8, {9, 9, 9, 9, 9, 9, 9, 9}, {"i"}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"I at entry 2 counts on from 31 to 0",
       8,
       {30, 9, 9, 9, 9, 9, 9, 9},
       {"", "I"},
       {30, 31, 0, 1, 2, 3, 4, 5}},
      {"i at the single entry", 1, {12}, {"i"}, {0}},
      {"45 and -1 store 31", 3, {1, 2, 3}, {"45", "-1", "99999999999"}, {31, 31, 31}},
      {"bare RETURN, letters and a blank before i keep the code", 3, {4, 5, 6}, {"", "abc", " i"}, {4, 5, 6}},
      {"a number and trailing text", 2, {12, 0}, {"7", "3 and more"}, {7, 3}},
      {"an entry from the settings file above 31", 2, {4000000000u, 31}, {"i"}, {0, 1}},
  };
  for (const EditCase& c : cases) {
    ScopedMemoryConsole console;
    Configuration cfg = WithCodes(c.points, c.before);
    // A wrong seed planted on purpose: unless the editor sets its own, "i" at entry 1 would give
    // 17 + 1 = 18 instead of 0.
    cfg.controlCodes[0] = 17;
    std::string keys;
    for (const std::string& line : c.lines) keys += Line(line);
    console.screen().Type(keys);
    ASSERT_TRUE(RunUntilScriptEnds([&] { EditControlCodes(cfg); })) << c.name;
    EXPECT_EQ(Codes(cfg), c.after) << c.name;
    EXPECT_EQ(cfg.controlCodes[0], kIncrementSeed) << c.name;
    // The copy must be of entry 1 as edited, so it has to be made after the pass, not only by the
    // table screen drawn before it.
    EXPECT_EQ(cfg.controlCodes[c.points + 1], cfg.controlCodes[1]) << c.name;
  }
}

// Records where the cursor stands as each entry begins, then checks the rewritten cells. A
// one-digit code is right-aligned in two columns, so its first digit lies one column further right
// than that of a two-digit code.
TEST(EditControlCodes, CursorOnTheFirstDigitAndTheCodeRewritten) {
  ScopedMemoryConsole console;
  MemoryScreen& screen = console.screen();
  Configuration cfg = WithCodes(18, {});
  cfg.controlCodes[1] = 12;  // two digits: column 1 + 11
  cfg.controlCodes[2] = 5;   // one digit: column 1 + 12
  cfg.controlCodes[17] = 3;  // second block: column 20 + 12
  std::vector<std::pair<int, int>> places;
  auto entry = [&](const std::string& line) {
    // The condition notes the cursor and then lets the throwaway blank be pressed, so the place is
    // taken before the entry's text can move the cursor.
    screen.PressKeyWhen(
        [&] {
          places.emplace_back(screen.CursorColumn(), screen.CursorRow());
          return true;
        },
        ' ');
    screen.Type(line + "\r");
  };
  entry("7");
  entry("");
  // Bare RETURNs keep these codes and carry the editor across the step from row 19 to the second
  // block.
  for (int i = 3; i <= 16; ++i) entry("");
  entry("30");
  entry("i");
  ASSERT_TRUE(RunUntilScriptEnds([&] { EditControlCodes(cfg); }));
  // One place per entry; places counts from 0, so places[16] is point 17.
  ASSERT_EQ(places.size(), 18u);
  EXPECT_EQ(places[0], std::make_pair(12, 4));
  EXPECT_EQ(places[1], std::make_pair(13, 5));
  EXPECT_EQ(places[16], std::make_pair(32, 4));
  EXPECT_EQ(places[17], std::make_pair(32, 5));
  EXPECT_EQ(screen.Text(1, 4, 20), "    1       7       ");  // typed text wiped
  EXPECT_EQ(screen.Text(20, 4, 16), "   17      30   ");
  // Point 18 increments from the 30 just typed at point 17, not from the 3 that stood there
  // before.
  EXPECT_EQ(screen.Text(20, 5, 16), "   18      31   ");
}

// With 32 points the wrap-around entry is entry 33, the same one that holds the completed scan
// count, so going on to a run replaces the 100 with point 1's code.
TEST(ReviewControlCodes, NoSetsTheWrapAroundEntryAndGoesOn) {
  ScopedMemoryConsole console;
  Configuration cfg = WithCodes(32, {});
  cfg.controlCodes[1] = 6;
  cfg.controlCodes[kCompletedScansEntry] = 100;  // the last run's count
  console.screen().Type("xn");                   // another key: the prompt again
  // Starts at the opposite of the expected result, so the check cannot pass unless the review
  // returned true.
  bool goOn = false;
  ASSERT_TRUE(RunUntilScriptEnds([&] { goOn = ReviewControlCodes(cfg); }));
  EXPECT_TRUE(goOn);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 6u);
  EXPECT_EQ(console.screen().Text(0, 0, 38), "Review or revise control codes (Y/N)? ");
}

// With 8 points the copy belongs in entry 9. Entry 5 is now an ordinary point's code, so the old
// copy there must be kept as it is.
TEST(ReviewControlCodes, ChangedPointsGetTheirOwnWrapAroundEntry) {
  ScopedMemoryConsole console;
  Configuration cfg = WithCodes(8, {});
  cfg.controlCodes[1] = 2;
  cfg.controlCodes[5] = 77;  // was the copy when there were 4 points
  console.screen().Type("n");
  ASSERT_TRUE(RunUntilScriptEnds([&] { ReviewControlCodes(cfg); }));
  EXPECT_EQ(cfg.controlCodes[9], 2u);
  EXPECT_EQ(cfg.controlCodes[5], 77u);  // entries beyond are left alone
}

TEST(ReviewControlCodes, RevisePromptAndASecondPass) {
  ScopedMemoryConsole console;
  MemoryScreen& screen = console.screen();
  Configuration cfg = WithCodes(3, {1, 2, 3});
  bool promptShown = false;
  screen.Type("y" + Line("i"));  // first pass: increment from entry 1
  screen.PressKeyWhen(
      [&] {
        // The prompt's 27 characters are padded to 64 so that they wipe the longer RETURN hint on
        // the same row; the cursor then waits at column 10 + 27 + 1 = 38.
        promptShown = screen.Text(10, 24, 64) == "Revise control codes (Y/N)?" + std::string(37, ' ') &&
                      screen.CursorColumn() == 38 && screen.CursorRow() == 24;
        // True even when the screen is wrong, so the key is still pressed and the failure shows up
        // in promptShown.
        return true;
      },
      'q');  // another key: the prompt again
  // Second pass: increment mode is off again, so each entry is read.
  screen.Type("y" + Line("9") + Line("") + Line("i") + "n");
  bool goOn = false;
  ASSERT_TRUE(RunUntilScriptEnds([&] { goOn = ReviewControlCodes(cfg); }));
  EXPECT_TRUE(promptShown);
  EXPECT_TRUE(goOn);
  // The first pass leaves 0, 1, 2. The second types 9, keeps the 1, and increments from it to 2.
  EXPECT_EQ(Codes(cfg), (std::vector<uint32_t>{9, 1, 2}));
  EXPECT_EQ(cfg.controlCodes[4], 9u);
}

// The first script escapes at the review prompt; the second answers Y, fills the single entry,
// which completes the pass, and escapes at the revise prompt.
TEST(ReviewControlCodes, EscapeLeavesFromEitherPrompt) {
  for (const std::string& keys : {std::string("\x1b"), "y" + Line("5") + "\x1b"}) {
    ScopedMemoryConsole console;
    Configuration cfg = WithCodes(1, {0});
    console.screen().Type(keys);
    bool goOn = true;
    ASSERT_TRUE(RunUntilScriptEnds([&] { goOn = ReviewControlCodes(cfg); }));
    EXPECT_FALSE(goOn);
  }
}

}  // namespace
