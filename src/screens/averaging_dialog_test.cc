/*
 * Runs the averaging dialog against an in-memory screen and checks the value it returns. The table
 * cases type all their keys before the dialog starts, so they test the arithmetic and the ending
 * keys. The prompt test presses each key only once the expected text is on the status line, so it
 * tests the redrawing between keys.
 */
#include "screens/averaging_dialog.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/testing/memory_screen.h"

namespace {

struct AveragingCase {
  uint32_t start;
  const char* keys;
  uint32_t chosen;
};

// "from 1 keys ++++ Enter": the start and the keys, Enter and Esc by name.
void PrintTo(const AveragingCase& c, std::ostream* os) {
  *os << "from " << c.start << " keys ";
  for (const char* key = c.keys; *key != '\0'; ++key) {
    if (*key == '\r')
      *os << " Enter";
    else if (*key == '\x1b')
      *os << " Esc";
    else
      *os << *key;
  }
}

class AveragingDialog : public ::testing::TestWithParam<AveragingCase> {};

TEST_P(AveragingDialog, StepsWrapsAndBringsTheValueIntoRange) {
  const AveragingCase c = GetParam();
  ScopedMemoryConsole console;
  console.screen().Type(c.keys);
  uint32_t chosen = 0;
  ASSERT_TRUE(RunUntilScriptEnds([&] { chosen = AdjustAveraging(c.start); }));
  EXPECT_EQ(chosen, c.chosen) << "from " << c.start << " with \"" << c.keys << "\"";
  // The ending key is the last of every case, so a key left over would mean the dialog returned
  // too early.
  EXPECT_FALSE(console.screen().KeysLeft());
}

// 256 doubled is 512, above the range, so it wraps to 1; 1 halved is 0, which becomes 256.
// 0x80000000 doubled overflows 32 bits to 0, which the + branch turns into 1 before the wrap to
// 256 can apply.
INSTANTIATE_TEST_SUITE_P(Keys, AveragingDialog,
                         ::testing::Values(AveragingCase{1, "++++\r", 16}, AveragingCase{16, "--\r", 4},
                                           AveragingCase{256, "+\r", 1}, AveragingCase{1, "-\r", 256},
                                           AveragingCase{0, "\r", 256}, AveragingCase{0, "+\r", 1},
                                           AveragingCase{300, "\r", 1}, AveragingCase{3, "+\r", 6},
                                           AveragingCase{3, "-\r", 1}, AveragingCase{0x80000000u, "+\r", 1},
                                           AveragingCase{8, "x+y\r", 16},     // other keys change nothing
                                           AveragingCase{8, "++\x1b", 32}));  // Esc keeps what was changed

TEST(AveragingDialogPrompt, ShowsTheValueWhileNoKeyWaitsAndTheNewValueAfterAKey) {
  ScopedMemoryConsole console;
  MemoryScreen& screen = console.screen();
  const std::string prompt = "Press + increase, - decrease averaging, Enter to continue ";
  auto shows = [&](const std::string& value) {
    return [&screen, text = prompt + value] { return screen.Text(1, 24, static_cast<int>(text.size())) == text; };
  };
  // The start value is shown as given, since the range is applied only after a key. The blanks
  // belong to the six-wide field, which wipes the old digits when 150 becomes 75.
  screen.PressKeyWhen(shows("300   "), '-');
  screen.PressKeyWhen(shows("150   "), '-');
  screen.PressKeyWhen(shows("75    "), '\r');
  uint32_t chosen = 0;
  ASSERT_TRUE(RunUntilScriptEnds([&] { chosen = AdjustAveraging(300); })) << screen.Row(24);
  EXPECT_EQ(chosen, 75u);
}

}  // namespace
