// The command keys against the port double: which control bytes reach the
// board, in which order, and what the screen shows afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "polled/polled_keys.h"
#include "polled/polled_screen.h"
#include "polled/testing/polled_test_board.h"

namespace {

using Bytes = std::vector<uint32_t>;

// Runs one command key with its scripted dialog keys.
bool RunKey(PolledTestBoard& board, uint8_t key, const char* keys = "") {
  // The dialog keys are queued before the handler starts, since its prompts read them while it
  // runs. The tests assert the result first: a handler that did not return would leave the later
  // checks without meaning.
  board.screen().Type(keys);
  return RunUntilScriptEnds([&] { HandlePolledKey(board.cfg, key, board.stats); });
}

struct ChannelCase {
  uint8_t before;
  uint8_t after;
};

// Found by GoogleTest when it prints a parameter. Without the cast the uint8_t would be streamed
// as a character.
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << "channel code " << int(c.before); }

class ChannelKey : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelKey, TogglesTheInputChannelKeepsTheSubChannelAndWritesTheControlByte) {
  const ChannelCase c = GetParam();
  PolledTestBoard board;
  board.cfg.channelCode = c.before;
  // Draws the old channel first, so that a leftover digit could show: 0xF3 displays channel 15,
  // and the key must turn that into a lone 0.
  DrawPolledScreen(board.cfg);
  ASSERT_TRUE(RunKey(board, 'C'));
  EXPECT_EQ(board.cfg.channelCode, c.after);
  // The byte is the range value plus the new channel code. The board starts bipolar, so 0x05
  // toggled to 0x15 is written as 128 + 21 = 149.
  EXPECT_EQ(board.ControlWrites(), Bytes{128u + c.after});
  EXPECT_EQ(board.ports.Writes().size(), 1u);
  // No stale digit of a two-digit channel from a settings file behind it.
  EXPECT_EQ(board.screen().Text(5, 3, 26), "C) A/D input Channel    " + std::to_string(c.after >> 4) + " ");
}

// Codes up to 0x0F gain the channel bit, 0x05 becoming 0x15. Larger ones are masked to their low
// four bits, so 0x2A and 0xF3 also lose the bits above the channel bit and end as 0x0A and 0x03.
INSTANTIATE_TEST_SUITE_P(ChannelBytes, ChannelKey,
                         ::testing::Values(ChannelCase{0x00, 0x10}, ChannelCase{0x05, 0x15},
                                           ChannelCase{0x0F, 0x1F}, ChannelCase{0x15, 0x05},
                                           ChannelCase{0x2A, 0x0A}, ChannelCase{0xF3, 0x03}));

TEST(SubChannelKey, RepeatsThePromptUntilZeroToFifteenAndKeepsTheChannel) {
  PolledTestBoard board;
  board.cfg.channelCode = 0x1C;
  board.cfg.polarity = 0;
  DrawPolledScreen(board.cfg);
  EXPECT_EQ(board.screen().Text(5, 4, 26), "E) External sub-channel 12");
  // Each line entry's first key is not part of the line.
  ASSERT_TRUE(RunKey(board, 'E', " 16\r -1\r \r xy\r 7abc\r"));
  // An empty queue shows that the prompt went through all five entries: 16 is too high, -1 too
  // low, the empty line and xy yield no value in range, and 7abc is read as 7.
  EXPECT_FALSE(board.screen().KeysLeft());
  // 0x1C without its low four bits is 0x10, and adding 7 gives 0x17.
  EXPECT_EQ(board.cfg.channelCode, 0x17);
  // With polarity 0 the control byte equals the channel code. The rejected entries write nothing;
  // only the accepted one does.
  EXPECT_EQ(board.ControlWrites(), Bytes{0x17});
  // No stale second digit behind the one-digit value.
  EXPECT_EQ(board.screen().Text(5, 4, 26), "E) External sub-channel 7 ");
}

TEST(SubChannelKey, AcceptsTheEnds) {
  PolledTestBoard board;
  board.cfg.channelCode = 0x13;
  ASSERT_TRUE(RunKey(board, 'E', " 15\r"));
  EXPECT_EQ(board.cfg.channelCode, 0x1F);
  ASSERT_TRUE(RunKey(board, 'E', " 0\r"));
  EXPECT_EQ(board.cfg.channelCode, 0x10);
  // Both keys ran on the same board, so the list holds the write of each in turn: 159, then 144.
  EXPECT_EQ(board.ControlWrites(), (Bytes{128 + 0x1F, 128 + 0x10}));
}

struct RangeCase {
  uint32_t before;
  uint32_t after;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << "polarity " << c.before; }

class RangeKey : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeKey, CalibratesInTheNewRangeThenSelectsTheInput) {
  const RangeCase c = GetParam();
  PolledTestBoard board;
  board.cfg.polarity = c.before;
  board.cfg.channelCode = 0x12;
  // Starts well above the limit checked below, so the test can tell a newly measured time from the
  // old one.
  board.cfg.calibrationTime = 9000;
  ASSERT_TRUE(RunKey(board, 'P'));
  EXPECT_EQ(board.cfg.polarity, c.after);
  // The range value is part of each expected byte. For 128 the first phase is 176, 240, 176, the
  // second 160, 224, 160, and input 0x12 is then written twice as 146.
  const uint32_t p = c.after;
  // Both calibration phases in the new range, Calibrate's own selection of
  // the input, then the key's control-byte write.
  EXPECT_EQ(board.ControlWrites(), (Bytes{p + 48, p + 112, p + 48, p + 32, p + 96, p + 32, p + 0x12, p + 0x12}));
  EXPECT_LT(board.cfg.calibrationTime, 1500u);
  EXPECT_EQ(board.screen().Text(5, 5, 11), c.after == 128 ? "P) biPolar " : "P) uniPolar");
  EXPECT_EQ(board.screen().Text(40, 22, 20), "A/D clock 3.58 MHz  ");
}

// The key compares only with the unipolar value 0, so any other number, such as 5 or 255 from a
// settings file, turns into 0 and not into 128.
INSTANTIATE_TEST_SUITE_P(Polarities, RangeKey,
                         ::testing::Values(RangeCase{128, 0}, RangeCase{0, 128}, RangeCase{5, 0},
                                           RangeCase{255, 0}));

TEST(RangeKey, AFailedCalibrationIsToldThenTheInputIsSelectedInTheNewRange) {
  PolledTestBoard board;
  board.model.StopAfter(0);  // never ready
  board.cfg.channelCode = 0x04;
  board.cfg.calibrationTime = 3000;
  // The failure notice waits for a key. The condition looks for both of its lines, so the key
  // arrives only once the whole notice is on the screen.
  board.screen().PressKeyWhen(
      [&] {
        return board.screen().Row(1).starts_with("Calibration was not successful") &&
               board.screen().Row(2).starts_with("press any key to continue");
      },
      'x');
  ASSERT_TRUE(RunKey(board, 'P')) << board.screen().Row(1);
  // A failed calibration does not undo the switch of range: the default 128 has become 0, while
  // the old calibration time stays and still determines the clock text checked below.
  EXPECT_EQ(board.cfg.polarity, 0u);
  EXPECT_EQ(board.cfg.calibrationTime, 3000u);
  // The first phase ran out: the second is not tried.
  EXPECT_EQ(board.ControlWrites(), (Bytes{48, 112, 48, 0x04}));
  EXPECT_EQ(board.screen().Text(40, 22, 19), "A/D clock 895 KHz  ");
  EXPECT_EQ(board.screen().Text(15, 1, 12), "POLLED  MENU");
}

TEST(RecalibrateKey, WritesNoControlByteOfItsOwn) {
  PolledTestBoard board;
  board.cfg.channelCode = 0x19;
  board.cfg.calibrationTime = 6000;
  ASSERT_TRUE(RunKey(board, 'R'));
  // Six calibration commands, then 153, the selection Calibrate makes itself. An eighth byte would
  // mean that the key had written one as well, as P does.
  EXPECT_EQ(board.ControlWrites(), (Bytes{176, 240, 176, 160, 224, 160, 128 + 0x19}));
  EXPECT_LT(board.cfg.calibrationTime, 1500u);
  EXPECT_EQ(board.screen().Text(40, 22, 20), "A/D clock 3.58 MHz  ");
}

TEST(RecalibrateKey, AFailureLeavesTheCalibrationCommandInTheControlByte) {
  PolledTestBoard board;
  board.model.StopAfter(0);
  board.cfg.calibrationTime = 7777;
  board.screen().PressKeyWhen([&] { return board.screen().Row(1).starts_with("Calibration was not successful"); },
                              ' ');
  ASSERT_TRUE(RunKey(board, 'R'));
  // Only the first phase appears: it ran out, so neither the second phase nor Calibrate's
  // selection of the input followed. The old calibration time is kept.
  EXPECT_EQ(board.ControlWrites(), (Bytes{176, 240, 176}));
  EXPECT_EQ(board.cfg.calibrationTime, 7777u);
}

struct SettlingCase {
  uint8_t key;
  const char* keys;
  int writesBefore;  // control writes made when the settling wait starts; -1: no wait
};

void PrintTo(const SettlingCase& c, std::ostream* os) {
  *os << "key " << (c.key == ' ' ? std::string("Space") : std::string(1, static_cast<char>(c.key)));
}

class SettlingAfterKey : public ::testing::TestWithParam<SettlingCase> {};

TEST_P(SettlingAfterKey, WaitsOnceTheNewInputIsSelected) {
  const SettlingCase c = GetParam();
  PolledTestBoard board;
  board.cfg.channelCode = 0x02;
  // Stays -1 when the settling message never appears, which is the value expected for keys that do
  // not wait.
  int writesAtSettling = -1;
  // The hook runs whenever the clock is read, and so also during the wait. The first read that
  // finds the message on the screen records the number of control writes; the test for a negative
  // value keeps later reads from replacing it.
  board.clock.SetOnRead([&](uint64_t) {
    if (writesAtSettling < 0 && board.screen().Text(25, 24, 24) == "waiting settling time...")
      writesAtSettling = static_cast<int>(board.ControlWrites().size());
  });
  ASSERT_TRUE(RunKey(board, c.key, c.keys));
  EXPECT_EQ(writesAtSettling, c.writesBefore) << "key " << c.key;
  // The settling message shares this row, so the menu text shows that the redraw at the end of the
  // key has replaced it.
  EXPECT_EQ(board.screen().Row(24).substr(0, 20), "  Press ESC for menu");
}

// R: the six calibration commands and Calibrate's own selection; P: those
// and its own write.
INSTANTIATE_TEST_SUITE_P(Keys, SettlingAfterKey,
                         ::testing::Values(SettlingCase{'C', "", 1}, SettlingCase{'E', " 5\r", 1},
                                           SettlingCase{'R', "", 7}, SettlingCase{'P', "", 8},
                                           SettlingCase{'A', "\r", -1}, SettlingCase{' ', "", -1},
                                           SettlingCase{'X', "", -1}));

TEST(OtherKeys, SpaceResetsTheExtremesAveragingAsksAndNeitherTouchesTheBoard) {
  PolledTestBoard board;
  // Moves both extremes to 3.0 first, so the reset is visible. The reset values are crossed, the
  // maximum at -6000 and the minimum at 6000, so that a first reading between them replaces both.
  TrackExtremes(board.stats, 3.0);
  ASSERT_TRUE(RunKey(board, ' '));
  EXPECT_EQ(board.stats.maximum, -6000.0);
  EXPECT_EQ(board.stats.minimum, 6000.0);

  board.cfg.averaging = 100;
  ASSERT_TRUE(RunKey(board, 'A', "++\r"));
  EXPECT_EQ(board.cfg.averaging, 1u);  // 100, 200, 400 -> 1
  // Goes on from the 1 just reached: 2, 4, 8.
  ASSERT_TRUE(RunKey(board, 'A', "+++\r"));
  EXPECT_EQ(board.cfg.averaging, 8u);
  EXPECT_EQ(board.screen().Text(43, 3, 29), "A) Averaging            8    ");
  // The log spans all three keys above, so neither the reset nor either averaging dialog touched a
  // port.
  EXPECT_TRUE(board.ports.Log().empty());
}

TEST(OtherKeys, AKeyWithoutACommandOnlyRedraws) {
  PolledTestBoard board;
  board.cfg.channelCode = 0x1A;
  const Configuration before = board.cfg;
  ASSERT_TRUE(RunKey(board, 'X'));
  ASSERT_TRUE(RunKey(board, 'c'));  // the loop turns lower case to upper; this one has none
  EXPECT_TRUE(board.ports.Log().empty());
  EXPECT_EQ(board.cfg.channelCode, before.channelCode);
  // Nothing was drawn before the keys ran, so this text can only come from the handler's own
  // redraw. The low four bits of 0x1A give the 10.
  EXPECT_EQ(board.screen().Text(5, 4, 26), "E) External sub-channel 10");
}

}  // namespace
