// The shell's screens on the in-memory console: the main menu, the address
// dialog, the board check before a mode and the save prompt, with the board
// and the modes replaced by fakes that record what was asked of them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/testing/port_double.h"
#include "console/keys.h"
#include "console/testing/memory_screen.h"
#include "screens/calibration_notice.h"
#include "settings/settings_file.h"
#include "shell/address_dialog.h"
#include "shell/board_check.h"
#include "shell/board_claim.h"
#include "shell/main_menu.h"
#include "shell/save_prompt.h"
#include "shell/start_up.h"
#include "support/settings_text.h"
#include "support/temp_folder.h"

namespace {

// A board that answers as told and a pair of modes that only count.
struct FakeShell {
  bool claims = true;  // the board's lock is free
  // Addresses in the order they were claimed. A refused claim is recorded too, since the push
  // comes before the answer.
  std::vector<uint32_t> claimCalls;
  int letGoCalls = 0;
  bool found = true;
  bool calibrates = true;
  std::vector<uint32_t> findCalls;
  int calibrateCalls = 0;
  // Taken while calibrate runs, because that is the time the notice is on screen; a look after the
  // call could miss it.
  std::string statusLineAtCalibration;
  int polledRuns = 0;
  int scanningRuns = 0;
  // Stays empty with the services built below, whose polled mode only counts. A test that wants it
  // replaces runPolledMode with a lambda that fills it.
  std::vector<bool> bufferHeldAtPolled;

  // Each lambda holds this, and calibrate holds the screen by reference, so both must outlive the
  // returned services. The fields are read at call time: a test may change found or calibrates
  // after building the services and the next call follows it. A test may also replace one member
  // and keep the rest.
  ShellServices Services(MemoryScreen& screen) {
    ShellServices s;
    s.claimBoard = [this](uint32_t base, std::string& why) {
      claimCalls.push_back(base);
      // why is written on a refusal only, so a granted claim leaves the caller's string as it was.
      if (!claims) why = "in use by adc786 scan (process 4242)";
      return claims;
    };
    s.letGoOfBoard = [this] { ++letGoCalls; };
    s.findBoard = [this](uint32_t base) {
      findCalls.push_back(base);
      return found ? Detection::kFound : Detection::kNotFound;
    };
    s.calibrate = [this, &screen](Configuration& cfg) {
      ++calibrateCalls;
      statusLineAtCalibration = screen.Text(1, 24, 64);
      // Leaves a mark in the record, so that a test can tell that the caller's own Configuration
      // reached the calibration and not a copy of it.
      if (calibrates) cfg.calibrationTime = 1000;
      return calibrates ? Calibration::kDone : Calibration::kFailed;
    };
    s.runPolledMode = [this](Configuration&, NoiseStatistics&) { ++polledRuns; };
    s.runScanningMode = [this](Configuration& cfg, ScanBuffer& buffer) {
      ++scanningRuns;
      // Takes a real block, as a scanning run does, so that the menu has something to release when
      // it comes back to its top.
      buffer.Allocate(cfg.pointsPerScan, cfg.scansPerRun);
    };
    return s;
  }
};

// GoogleTest builds a new fixture object for each test, so the screen, the key script and the
// fake's counts start afresh and no test depends on the one before it.
class ShellScreenTest : public ::testing::Test {
 protected:
  MemoryScreen& screen() { return console_.screen(); }
  std::string Row(int row) { return screen().Row(row); }
  // The row's text without the blanks at its end.
  std::string Trimmed(int row) {
    std::string text = Row(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and the result is empty. ScreenBlank relies on this.
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  // Both rows are included: ScreenBlank(3, 24) looks at rows 3 to 24.
  bool ScreenBlank(int fromRow, int toRow) {
    for (int row = fromRow; row <= toRow; ++row) {
      if (!Trimmed(row).empty()) return false;
    }
    return true;
  }

  ScopedMemoryConsole console_;
  FakeShell fake_;
};

TEST(AdcAddressTest, ExactlyTheElevenBoardPortsAreValid) {
  std::vector<uint32_t> valid;
  // The range runs past 65535 on purpose: 66080 is 544 + 65536, so a check that looked at the low
  // 16 bits alone would let it through and add a twelfth entry to the list.
  for (uint64_t address = 0; address <= 70000; ++address) {
    if (IsValidAdcAddress(static_cast<uint32_t>(address))) valid.push_back(static_cast<uint32_t>(address));
  }
  EXPECT_EQ(valid, (std::vector<uint32_t>{544, 552, 560, 568, 576, 584, 592, 600, 608, 616, 624}));
  // Values near the top of the 32-bit range and sums that could pass by truncation. 4294967288 is
  // a multiple of 8 like the valid ports, 544 + 65536 has 544 in its low 16 bits, and 560 +
  // 4294967040 wraps to 304.
  for (uint32_t address : {4294967295u, 4294967288u, 544u + 65536u, 560u + 4294967040u}) {
    EXPECT_FALSE(IsValidAdcAddress(address)) << address;
  }
}

TEST_F(ShellScreenTest, MenuStandsAtItsPositions) {
  Configuration cfg;
  DrawMainMenu(cfg);
  EXPECT_EQ(screen().Dump(), ScreenText(R"(




                           MODEL 786

                           Main Menu

                    1) ADC              560

                    2) Polled Mode Operation

                    3) Scanning Mode Operation

                  Esc) Exit program










)"));
  // The cursor stays behind the last text printed: "Esc) Exit program" starts at column 18 and is
  // 17 characters long, so it ends at 35. ShowNoBoardLock later measures its rows from this place.
  EXPECT_EQ(screen().CursorColumn(), 35);
  EXPECT_EQ(screen().CursorRow(), 14);
}

TEST_F(ShellScreenTest, MenuIgnoresOtherKeysAndLeavesOnEsc) {
  ShellState state;
  screen().Type("x\r9");
  // The menu reads one code at a time, so 224 and 72 arrive as two keys. Neither matches a case of
  // the switch, and each only leads to another drawing.
  screen().PressKey(224, 72);           // Up: both codes redraw the menu
  screen().PressKey(0, 59);             // F1
  // The menu masks the key with 0xFF, which drops the 256 and leaves kEscapeKey.
  screen().PressKey(256 + kEscapeKey);  // only the low 8 bits count
  EXPECT_EQ(RunMainMenu(state, fake_.Services(screen())), MenuExit::kEscape);
  EXPECT_TRUE(fake_.findCalls.empty());
  EXPECT_EQ(fake_.polledRuns + fake_.scanningRuns, 0);
  // Esc returns without clearing, so the menu drawn before the last key still stands.
  EXPECT_EQ(screen().Text(27, 6, 9), "Main Menu");
}

TEST_F(ShellScreenTest, MenuReportsALostKeyboard) {
  ShellState state;
  SetInputLostHandler(nullptr);  // as if the program's handler returned
  // No key is scripted, so the first read already reports the loss. The menu must compare with
  // kKeyInputLost before it masks the key, or the loss would be taken for some ordinary key and
  // the loop would go on.
  EXPECT_EQ(RunMainMenu(state, fake_.Services(screen())), MenuExit::kInputLost);
}

// Three mode entries in one run of the menu. The first sets boardCalibrated; the other two return
// from EnsureBoard at its first line, so the search and the calibration are each counted once.
TEST_F(ShellScreenTest, ModeChecksTheBoardOnceThenStartsAtOnce) {
  ShellState state;
  screen().Type("2");
  screen().Type("3");
  // 256 + 50 is 306, and 306 & 0xFF is 50 again, the code of '2': this is the second polled run.
  screen().PressKey(256 + '2');
  screen().PressKey(kEscapeKey);
  ShellServices services = fake_.Services(screen());
  ASSERT_EQ(RunMainMenu(state, services), MenuExit::kEscape);
  EXPECT_EQ(fake_.findCalls, std::vector<uint32_t>{560});
  EXPECT_EQ(fake_.calibrateCalls, 1);
  EXPECT_EQ(fake_.statusLineAtCalibration, kCalibratingText);
  // The fake reads exactly 64 characters of the status line. Were the text longer, the comparison
  // above would see only part of it, so its length is pinned here.
  EXPECT_EQ(std::string(kCalibratingText).size(), 64u);
  EXPECT_TRUE(state.boardCalibrated);
  EXPECT_EQ(fake_.polledRuns, 2);
  EXPECT_EQ(fake_.scanningRuns, 1);
}

// The scanning run's block is released when the menu comes back from the
// mode, before anything else runs.
TEST_F(ShellScreenTest, MenuReleasesTheScanBufferAtItsTop) {
  ShellState state;
  // With the flag set EnsureBoard returns at once, and the test is left with nothing but the modes
  // and the buffer.
  state.boardCalibrated = true;
  ShellServices services = fake_.Services(screen());
  // Polled mode is not handed the scan buffer, so the lambda looks at it through state, at the
  // moment the mode starts.
  services.runPolledMode = [&](Configuration&, NoiseStatistics&) {
    fake_.bufferHeldAtPolled.push_back(state.buffer.Held());
  };
  bool heldAfterScan = false;
  services.runScanningMode = [&](Configuration&, ScanBuffer& buffer) {
    buffer.Allocate(4, 10);
    heldAfterScan = buffer.Held();
  };
  // Scanning first, then polled: the block taken by the first must be gone when the second begins.
  screen().Type("32");
  screen().PressKeyWhen([&] { return !state.buffer.Held(); }, kEscapeKey);
  ASSERT_EQ(RunMainMenu(state, services), MenuExit::kEscape);
  EXPECT_TRUE(heldAfterScan);
  // One entry means one polled run, and false means that the release at the top of the loop came
  // before it, not only after the menu was left.
  EXPECT_EQ(fake_.bufferHeldAtPolled, std::vector<bool>{false});
  EXPECT_FALSE(state.buffer.Held());
}

// Each failure returns to the top of the menu with the flag still false, so the next mode key
// repeats the whole check. That gives two searches at 560 and two calibrations for the keys 2 and
// 3, and no mode runs.
TEST_F(ShellScreenTest, FailedBoardCheckLeavesTheFlagAndTriesAgainNextTime) {
  ShellState state;
  fake_.calibrates = false;
  ShellServices services = fake_.Services(screen());
  screen().Type("2");
  screen().PressKeyWhen([&] { return Trimmed(1) == "Calibration was not successful"; }, 'k');
  screen().Type("3");
  screen().PressKeyWhen([&] { return Trimmed(2) == "press any key to continue"; }, 'k');
  screen().PressKey(kEscapeKey);
  ASSERT_EQ(RunMainMenu(state, services), MenuExit::kEscape);
  EXPECT_EQ(fake_.findCalls, (std::vector<uint32_t>{560, 560}));
  EXPECT_EQ(fake_.calibrateCalls, 2);
  EXPECT_FALSE(state.boardCalibrated);
  EXPECT_EQ(fake_.polledRuns + fake_.scanningRuns, 0);
}

TEST_F(ShellScreenTest, BoardNotFoundAtAModeIsShownOnAClearedScreen) {
  Configuration cfg;
  cfg.adcAddress = 600;
  bool calibrated = false;
  fake_.found = false;
  // Fills the screen first, so that the blank rows checked below prove that the failure cleared
  // it.
  DrawMainMenu(cfg);
  screen().Type("k");
  EXPECT_FALSE(EnsureBoard(cfg, calibrated, fake_.Services(screen())));
  // The message starts with a line end, which leaves row 0 empty and puts the text on row 1.
  EXPECT_EQ(Trimmed(0), "");
  EXPECT_EQ(Trimmed(1), "Model 786 not found at ADC 600");
  EXPECT_EQ(Trimmed(2), "press any key to continue");
  EXPECT_TRUE(ScreenBlank(3, 24));
  EXPECT_EQ(fake_.calibrateCalls, 0);
  // The typed key is gone, so the check did wait for one before it returned.
  EXPECT_FALSE(screen().KeysLeft());
}

// A board that another program holds is not looked for: the not-found
// texts keep their rows, and the line two rows below the prompt says who
// holds it while the key is read.
TEST_F(ShellScreenTest, ABoardHeldElsewhereAtAModeIsNotLookedFor) {
  Configuration cfg;
  bool calibrated = false;
  fake_.claims = false;
  DrawMainMenu(cfg);
  // Noted inside the condition below, while the prompt waits. The prompt is 25 characters long, so
  // the cursor belongs at column 25 of row 2, although the refusal was printed on row 4 after it.
  bool cursorAfterPrompt = false;
  screen().PressKeyWhen(
      [&] {
        cursorAfterPrompt = screen().CursorColumn() == 25 && screen().CursorRow() == 2;
        return Trimmed(4) == "ADC 560: in use by adc786 scan (process 4242)";
      },
      'k');
  EXPECT_FALSE(EnsureBoard(cfg, calibrated, fake_.Services(screen())));
  EXPECT_EQ(Trimmed(0), "");
  EXPECT_EQ(Trimmed(1), "Model 786 not found at ADC 560");
  EXPECT_EQ(Trimmed(2), "press any key to continue");
  EXPECT_TRUE(ScreenBlank(5, 24));
  EXPECT_TRUE(cursorAfterPrompt);
  EXPECT_EQ(fake_.claimCalls, std::vector<uint32_t>{560});
  EXPECT_TRUE(fake_.findCalls.empty());
  EXPECT_EQ(fake_.calibrateCalls, 0);
  EXPECT_FALSE(calibrated);
  EXPECT_FALSE(screen().KeysLeft());
}

TEST_F(ShellScreenTest, ABoardHeldElsewhereInTheAddressDialogIsNotLookedFor) {
  Configuration cfg;
  fake_.claims = false;
  screen().Type(" 560\r");
  // The same layout one row lower than at a mode. The prompt on row 3 is 38 characters long, which
  // is where the cursor must be again, and the refusal stands two rows below it, on row 5.
  screen().PressKeyWhen(
      [&] {
        return Trimmed(2) == "Model 786 not found at ADC 560" &&
               Trimmed(3) == "press ENTER to try again, ESC to abort" &&
               Trimmed(5) == "ADC 560: in use by adc786 scan (process 4242)" && screen().CursorColumn() == 38 &&
               screen().CursorRow() == 3;
      },
      kEscapeKey);
  EXPECT_FALSE(EnterAdcAddress(cfg, fake_.Services(screen())));
  EXPECT_TRUE(fake_.findCalls.empty());
  EXPECT_EQ(fake_.calibrateCalls, 0);
  EXPECT_FALSE(screen().KeysLeft());
}

// The lock is kept while the board is in use, and let go of when the board
// was not found, did not calibrate, or the address dialog gave up on it.
TEST_F(ShellScreenTest, TheBoardsLockIsKeptOnlyWhileTheBoardIsInUse) {
  ShellState state;
  ShellServices services = fake_.Services(screen());
  screen().Type("2");  // found and calibrated: kept
  // The count in the condition ties the key to the menu that follows the first run; the title
  // alone would also match the menu drawn before it.
  screen().PressKeyWhen([&] { return screen().Text(27, 6, 9) == "Main Menu" && fake_.polledRuns == 1; }, '2');
  screen().PressKeyWhen([&] { return screen().Text(27, 6, 9) == "Main Menu" && fake_.polledRuns == 2; },
                        kEscapeKey);
  ASSERT_EQ(RunMainMenu(state, services), MenuExit::kEscape);
  EXPECT_EQ(fake_.claimCalls, std::vector<uint32_t>{560}) << "the second entry needs no check";
  // Neither the return from a mode nor Esc at the menu lets go of the board; only a failed check
  // or a failed address dialog does.
  EXPECT_EQ(fake_.letGoCalls, 0);

  // The services built above follow this change, since their lambdas read the fake's fields when
  // called.
  fake_.found = false;
  Configuration cfg;
  bool calibrated = false;
  screen().Type("k");
  EXPECT_FALSE(EnsureBoard(cfg, calibrated, services));
  EXPECT_EQ(fake_.letGoCalls, 1);
  fake_.found = true;
  fake_.calibrates = false;
  screen().Type("k");
  EXPECT_FALSE(EnsureBoard(cfg, calibrated, services));
  EXPECT_EQ(fake_.letGoCalls, 2);

  // The dialog, left with Esc after a rejected address.
  ShellState menu;
  menu.boardCalibrated = true;
  // The 1 opens the dialog, the blank is the key the dialog discards, and 123 is the address it
  // rejects.
  screen().Type("1 123\r");
  screen().PressKeyWhen([&] { return Trimmed(2) == "123 is not a valid ADC address"; }, kEscapeKey);
  screen().PressKeyWhen([&] { return screen().Text(27, 6, 9) == "Main Menu"; }, kEscapeKey);
  ASSERT_EQ(RunMainMenu(menu, services), MenuExit::kEscape);
  EXPECT_FALSE(menu.boardCalibrated);
  // The menu itself lets go once when the dialog returns false, which makes three. The bound is a
  // lower one, so the dialog may let go as well.
  EXPECT_GE(fake_.letGoCalls, 3);
  EXPECT_FALSE(screen().KeysLeft());
}

// An address that is no board address never reaches a port: the real
// protocol runs here against a port double that records every access.
TEST_F(ShellScreenTest, InvalidAddressAtAModeTouchesNoPort) {
  PortDouble ports;
  // One value from each side of the valid list and two others: 564 lies between the ports 560 and
  // 568, so a check of the range alone would accept it, and 4294967295 is the largest value the
  // field can hold.
  for (uint32_t address : {0u, 123u, 564u, 4294967295u}) {
    ShellState state;
    state.cfg.adcAddress = address;
    screen().Type("2");
    screen().PressKeyWhen([&] { return Trimmed(2) == "press any key to continue"; }, 'k');
    screen().PressKeyWhen([&] { return screen().Text(27, 6, 9) == "Main Menu"; }, kEscapeKey);
    // The members keep their defaults here, so the claim and the search would be the program's own
    // if the address check let the call through. Only polled mode is replaced.
    ShellServices real;
    real.runPolledMode = [this](Configuration&, NoiseStatistics&) { ++fake_.polledRuns; };
    ASSERT_EQ(RunMainMenu(state, real), MenuExit::kEscape) << address;
    EXPECT_TRUE(ports.Log().empty()) << address << ": " << ports.Describe();
    EXPECT_FALSE(state.boardCalibrated);
  }
  EXPECT_EQ(fake_.polledRuns, 0);
}

TEST_F(ShellScreenTest, InvalidAddressAtAModeShowsTheAddress) {
  Configuration cfg;
  cfg.adcAddress = 123;
  bool calibrated = false;
  screen().Type("k");
  EXPECT_FALSE(EnsureBoard(cfg, calibrated, fake_.Services(screen())));
  // The message is 30 characters long. The two blanks compared after it show that nothing else
  // follows the text on the row.
  EXPECT_EQ(Row(1).substr(0, 32), "123 is not a valid ADC address  ");
  EXPECT_EQ(Trimmed(2), "press any key to continue");
  EXPECT_TRUE(fake_.findCalls.empty());
}

// --- the address dialog ---------------------------------------------------

TEST_F(ShellScreenTest, AddressDialogDiscardsTheFirstKey) {
  Configuration cfg;
  screen().Type("560\r");  // the 5 is lost: 60
  screen().PressKeyWhen([&] { return Trimmed(3) == "press ENTER to try again"; }, kEscapeKey);
  EXPECT_FALSE(EnterAdcAddress(cfg, fake_.Services(screen())));
  // The record takes the typed number even when it is rejected, which is why EnsureBoard checks
  // the address again before a mode.
  EXPECT_EQ(cfg.adcAddress, 60u);
  // The echoed line ends with the cursor on row 1; the message's own line
  // end comes first.
  EXPECT_EQ(Trimmed(0), "Enter ADC (check your manual) 60");
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(Row(2).substr(0, 31), "60 is not a valid ADC address  ");
  EXPECT_TRUE(fake_.findCalls.empty());
}

TEST_F(ShellScreenTest, AddressDialogFindsAndCalibrates) {
  Configuration cfg;
  screen().Type(" 584\r");
  EXPECT_TRUE(EnterAdcAddress(cfg, fake_.Services(screen())));
  EXPECT_EQ(cfg.adcAddress, 584u);
  EXPECT_EQ(fake_.findCalls, std::vector<uint32_t>{584});
  EXPECT_EQ(fake_.statusLineAtCalibration, kCalibratingText);
  EXPECT_EQ(cfg.calibrationTime, 1000u);
}

TEST_F(ShellScreenTest, AddressDialogLineWithoutANumberKeepsTheOldAddress) {
  Configuration cfg;
  cfg.adcAddress = 552;
  // The blank is discarded and "board" holds no number, so the record keeps 552. The dialog goes
  // on with it as if it had been typed, through search and calibration.
  screen().Type(" board\r");
  EXPECT_TRUE(EnterAdcAddress(cfg, fake_.Services(screen())));
  EXPECT_EQ(fake_.findCalls, std::vector<uint32_t>{552});
}

// Three rounds: 7 is rejected and Enter asks again; 600 is valid but not found, and q asks again
// too, since only Esc gives up; -1 is rejected and Esc ends the dialog. Only 600 reaches the
// search.
TEST_F(ShellScreenTest, AddressDialogAsksAgainUntilEsc) {
  Configuration cfg;
  fake_.found = false;
  screen().Type(" 7\r");
  screen().PressKeyWhen([&] { return Trimmed(3) == "press ENTER to try again"; }, '\r');
  screen().Type(" 600\r");
  screen().PressKeyWhen(
      [&] {
        return Trimmed(2) == "Model 786 not found at ADC 600" &&
               Trimmed(3) == "press ENTER to try again, ESC to abort";
      },
      'q');
  // The row must hold the bare prompt, so this blank goes to the new round as its discarded key.
  screen().PressKeyWhen([&] { return Trimmed(0) == "Enter ADC (check your manual)"; }, ' ');
  screen().Type("-1\r");
  // -1 is stored in an unsigned 32-bit field and becomes 4294967295, which is also how the message
  // shows it.
  screen().PressKeyWhen([&] { return Trimmed(2) == "4294967295 is not a valid ADC address"; }, kEscapeKey);
  EXPECT_FALSE(EnterAdcAddress(cfg, fake_.Services(screen())));
  EXPECT_EQ(fake_.findCalls, std::vector<uint32_t>{600});
  EXPECT_EQ(cfg.adcAddress, 4294967295u);
  EXPECT_FALSE(screen().KeysLeft());
}

TEST_F(ShellScreenTest, AddressDialogCalibrationFailureBlanksAndKeepsTheCursor) {
  Configuration cfg;
  fake_.calibrates = false;
  screen().Type(" 560\r");
  // Here the prompt comes up on the bottom row, whereas a failed calibration at a mode puts it on
  // row 2 of a cleared screen.
  screen().PressKeyWhen([&] { return Trimmed(24) == "press any key to continue"; }, 'k');
  EXPECT_FALSE(EnterAdcAddress(cfg, fake_.Services(screen())));
  // From the end of the status-line text the message runs on past the
  // bottom row, which scrolls.
  EXPECT_EQ(Trimmed(23), "Calibration was not successful");
  EXPECT_TRUE(ScreenBlank(0, 22));
  EXPECT_FALSE(screen().KeysLeft());
}

TEST_F(ShellScreenTest, MenuKeyOneStoresTheDialogsResult) {
  ShellState state;
  state.boardCalibrated = true;
  screen().Type("1 777\r");
  screen().PressKeyWhen([&] { return Trimmed(3) == "press ENTER to try again"; }, kEscapeKey);
  screen().PressKeyWhen([&] { return Trimmed(8).find("1) ADC              777") != std::string::npos; }, '1');
  screen().Type(" 616\r");
  screen().Type("2");  // found and calibrated by the dialog: the mode starts at once
  screen().PressKey(kEscapeKey);
  ShellServices services = fake_.Services(screen());
  // Starts as true, so the check below fails if the search is never called as well as when the
  // rejected 777 left the old flag standing.
  bool flagAfterRejection = true;
  services.findBoard = [&](uint32_t base) {
    flagAfterRejection = state.boardCalibrated;
    fake_.findCalls.push_back(base);
    return Detection::kFound;
  };
  ASSERT_EQ(RunMainMenu(state, services), MenuExit::kEscape);
  EXPECT_FALSE(flagAfterRejection);
  EXPECT_TRUE(state.boardCalibrated);
  EXPECT_EQ(state.cfg.adcAddress, 616u);
  // The dialog's own search is the only one: its result is stored in the flag, and the mode
  // entered with 2 finds it set.
  EXPECT_EQ(fake_.findCalls, std::vector<uint32_t>{616});
  EXPECT_EQ(fake_.calibrateCalls, 1);
  EXPECT_EQ(fake_.polledRuns, 1);
  EXPECT_EQ(Trimmed(8), std::string(20, ' ') + "1) ADC              616");
}

// --- no folder for the board's lock ----------------------------------------

TEST(WrappedLines, BreakAtBlanksWithinTheWidthAndCutOnlyAWordLongerThanALine) {
  // The second case fits its 13 characters exactly and stays whole. In the third, "abcdefghij"
  // gives "abcd" and "efgh", and "ij" is kept as the start of a line; "ij kl" would need 5 of 4
  // characters, so "kl" gets its own. In the fourth, the empty word between the two blanks is
  // skipped, which leaves one blank.
  const struct {
    const char* text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 13, {"one two three"}},
      {"abcdefghij kl", 4, {"abcd", "efgh", "ij", "kl"}},
      {"a  b", 3, {"a b"}},
      {"", 5, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrappedLines(c.text, c.width), c.lines) << c.text;
}

// The reason, its fix and that the program goes on without the lock, whole
// and wrapped, below the menu's prompt; a key, and the menu as it was.
TEST_F(ShellScreenTest, NoFolderForTheLockIsToldWholeWrappedAndWaitsForAKey) {
  const std::string why =
      "cannot take the board's lock: /run/lock: Read-only file system; set XDG_RUNTIME_DIR to a folder "
      "of your own for it";
  MoveCursor(0, 14);
  Print("   Esc) Exit program");
  // Puts the cursor where DrawMainMenu leaves it. The notice starts two rows lower, on row 16, and
  // its three lines of text bring the prompt to row 19.
  MoveCursor(35, 14);
  screen().PressKeyWhen([&] { return Trimmed(19) == "press any key to continue"; }, 'k');
  ASSERT_TRUE(RunUntilScriptEnds([&] { ShowNoBoardLock(560, why); }));
  EXPECT_FALSE(screen().KeysLeft());
  // Each row the notice used is overwritten with blanks after the key. The menu above is not
  // redrawn, so its row must still be there.
  EXPECT_TRUE(ScreenBlank(15, 24));
  EXPECT_EQ(Trimmed(14), "   Esc) Exit program");
  EXPECT_EQ(screen().CursorColumn(), 35);
  EXPECT_EQ(screen().CursorRow(), 14);
}

TEST_F(ShellScreenTest, TheLinesOfNoFolderForTheLockHoldTheWholeText) {
  const std::string why =
      "cannot take the board's lock: /run/lock: Read-only file system; set XDG_RUNTIME_DIR to a folder "
      "of your own for it";
  MoveCursor(35, 14);
  std::string told;
  screen().PressKeyWhen(
      [&] {
        // The prompt is the last line printed, so once it stands the rows above it are complete.
        // They are gathered here because ShowNoBoardLock blanks them as soon as it has its key.
        if (Trimmed(19) != "press any key to continue") return false;
        for (int row = 16; row < 19; ++row) {
          EXPECT_LE(Trimmed(row).size(), 79u) << row;
          // Wrapping takes out the blank at each break; joining the rows with one blank puts it
          // back, so the result can be compared with the unwrapped text.
          told += (told.empty() ? "" : " ") + Trimmed(row);
        }
        return true;
      },
      'k');
  ASSERT_TRUE(RunUntilScriptEnds([&] { ShowNoBoardLock(560, why); }));
  EXPECT_EQ(told, "ADC 560: " + why +
                      "; going on without it, so nothing keeps another program off the board "
                      "meanwhile.");
}

// --- the settings at start-up ----------------------------------------------

class StartUpSettingsTest : public ShellScreenTest {
 protected:
  // The settings file is named without a folder, so the test must be inside its temporary one
  // before it writes. debugLevel is a global that outlives the fixture, hence the reset here and
  // again in TearDown.
  void SetUp() override {
    ASSERT_TRUE(work_.Entered());
    debugLevel = 0;
  }
  void TearDown() override { debugLevel = 0; }
  // The parameter hides the global of the same name: this sets the value in the file, and the
  // global changes only when the settings are read.
  void WriteSettingsFile(uint32_t debugLevel) {
    SettingsText settings;
    settings.debugLevel = debugLevel;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before ReadStartUpSettings opens it.
    std::ofstream(kSettingsFileName) << settings.Text();
  }
  ScopedWorkingFolder work_{"start-up"};
};

TEST_F(StartUpSettingsTest, DebuggingTurnedOnShowsTheNoticeWithItsTitleAndText) {
  WriteSettingsFile(1);
  // Enter closes the notice; the key after it keeps the input from ending
  // under it.
  screen().Type("\rk");
  Configuration cfg;
  ASSERT_TRUE(RunUntilScriptEnds([&] { ReadStartUpSettings(cfg); }));
  ASSERT_EQ(screen().MessageBoxes().size(), 1u);
  EXPECT_EQ(screen().MessageBoxes()[0],
            "DEBUG ENABLES\n"
            "\nNote that this version of the application looks at the last line in the 786ewin.cfg "
            "for the letter 'x'. If it finds the x, it reads the line that follows and sets DLL "
            "Debugging accordingly.\n\nTo enable debugging, set that value to greater than zero.");
  EXPECT_EQ(debugLevel, 1);
  EXPECT_TRUE(ScreenBlank(0, 24));
  EXPECT_EQ(ReadKey(), 'k');  // the key after the notice waits for the next read
}

TEST_F(StartUpSettingsTest, DebuggingOffShowsNothing) {
  WriteSettingsFile(0);
  Configuration cfg;
  ASSERT_TRUE(RunUntilScriptEnds([&] { ReadStartUpSettings(cfg); }));
  EXPECT_TRUE(screen().MessageBoxes().empty());
  EXPECT_TRUE(ScreenBlank(0, 24));
}

TEST_F(StartUpSettingsTest, AMissingFileIsToldAndWaitsForAKey) {
  screen().Type("k");
  Configuration cfg;
  // Differs from the default, so that the 560 expected at the end shows the record being set back
  // to its defaults when there is no file.
  cfg.adcAddress = 600;
  ASSERT_TRUE(RunUntilScriptEnds([&] { ReadStartUpSettings(cfg); }));
  EXPECT_TRUE(screen().MessageBoxes().empty());
  EXPECT_EQ(screen().Text(24, 10, 31), "unable to read 786EWIN.CFG file");
  EXPECT_EQ(screen().Text(26, 11, 25), "press any key to continue");
  EXPECT_FALSE(screen().KeysLeft());
  EXPECT_EQ(cfg.adcAddress, 560u);
}

// --- the save prompt ------------------------------------------------------

class SavePromptTest : public ShellScreenTest {
 protected:
  void SetUp() override { ASSERT_TRUE(work_.Entered()); }
  ScopedWorkingFolder work_{"save-prompt"};
};

TEST_F(SavePromptTest, OnlyYesOrNoEndsThePrompt) {
  struct Case {
    int answer;
    bool saves;
  };
  for (const Case& c : {Case{'Y', true}, Case{'y', true}, Case{'N', false}, Case{'n', false}}) {
    // The cases share one folder. Without this the file saved for Y would still be there for N and
    // look like a save.
    std::filesystem::remove(kSettingsFileName);
    Configuration cfg;
    // Not a valid board address, yet it is saved and read back unchanged: the prompt stores the
    // record as it is and leaves the check to the board's use.
    cfg.adcAddress = 123;
    const std::string prompt = "Do you wish to save configuration (Y/N)? ";
    // Compares the untrimmed row, because the prompt ends in a blank that Trimmed would cut off.
    auto prompted = [&] { return Row(1).substr(0, prompt.size()) == prompt; };
    screen().PressKeyWhen(prompted, kEscapeKey);
    screen().PressKeyWhen(prompted, 'q');
    screen().PressKeyWhen(prompted, 224, 72);
    screen().PressKeyWhen(prompted, c.answer);
    EXPECT_EQ(RunSavePrompt(cfg), c.saves ? SaveAnswer::kSaved : SaveAnswer::kNotSaved);
    EXPECT_FALSE(screen().KeysLeft());
    EXPECT_TRUE(ScreenBlank(0, 24));
    ASSERT_EQ(std::filesystem::exists(kSettingsFileName), c.saves) << char(c.answer);
    if (c.saves) {
      Configuration back;
      // Set to a value the file does not hold, so that 123 can only have come from ReadSettings.
      back.adcAddress = 0;
      ASSERT_TRUE(ReadSettings(back));
      EXPECT_EQ(back.adcAddress, 123u);
    }
  }
}

// The keyboard goes away at the prompt: the program ends without saving.
TEST_F(SavePromptTest, LostInputSavesNothing) {
  SetInputLostHandler(nullptr);  // as if the program's handler returned
  // The q sends the prompt round once more, and the loss is met on the second read: the loop must
  // stop there and not keep asking.
  screen().Type("q");
  EXPECT_EQ(RunSavePrompt(Configuration{}), SaveAnswer::kInputLost);
  EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
}

// Y, and the file cannot be written (here a folder holds its name, which
// even root cannot write as a file): the screen says so and why, a key is
// waited for, and the answer is a failure, never a silent success.
TEST_F(SavePromptTest, AFailedSaveIsToldWithItsReasonAndWaitsForAKey) {
  ASSERT_TRUE(std::filesystem::create_directory(kSettingsFileName));
  const std::string prompt = "Do you wish to save configuration (Y/N)? ";
  screen().PressKeyWhen([&] { return Row(1).substr(0, prompt.size()) == prompt; }, 'Y');
  // The reason is the system's text for the error WriteSettings hands back, passed through
  // strerror.
  const std::string told = "786ewin.cfg could not be saved: Is a directory";
  screen().PressKeyWhen(
      [&] { return Row(1).substr(0, told.size()) == told && Trimmed(2) == "press any key to continue"; }, 'k');
  // Starts as the opposite of what is expected, so the check below cannot pass unless
  // RunSavePrompt has returned its answer.
  SaveAnswer answer = SaveAnswer::kSaved;
  ASSERT_TRUE(RunUntilScriptEnds([&] { answer = RunSavePrompt(Configuration{}); }));
  EXPECT_EQ(answer, SaveAnswer::kSaveFailed);
  EXPECT_FALSE(screen().KeysLeft());
  // The failed save left what stood under the name in place; it was neither removed nor replaced.
  EXPECT_TRUE(std::filesystem::is_directory(kSettingsFileName));
}

}  // namespace
