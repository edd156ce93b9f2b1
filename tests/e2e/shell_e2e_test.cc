// adc786 end to end on the simulated board: start-up paths, the main menu,
// the address dialog, the save prompt and the terminal size check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/settings_text.h"
#include "tmux_session.h"

namespace {

// The 44 lines of a settings file written from the defaults.
std::vector<std::string> DefaultLines() { return SettingsText{}.Lines(); }

// Files are written and compared through this one function, so each check of 786ewin.cfg compares
// the whole text, from the first line to the last.
std::string Join(const std::vector<std::string>& lines) { return SettingsText::JoinLines(lines); }

const std::string kSavePrompt = "Do you wish to save configuration (Y/N)? ";

// A session with a settings file in place, so start-up goes straight to
// the menu.
class ShellE2eTest : public ::testing::Test {
 protected:
  // Files the program reads at start-up, such as nt786sim.cfg, must be written before this call.
  // An ASSERT that fails here returns from this helper alone; the calling test goes on with its
  // next line.
  void StartAtMenu(const std::vector<std::string>& settings = DefaultLines()) {
    session_.WriteFile("786ewin.cfg", Join(settings));
    ASSERT_TRUE(session_.Start());
    // Positions are column first, then row, both counted from 0: 27, 6 is the 28th column of the
    // seventh row.
    ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6)) << session_.Dump();
  }
  // Esc, then the answer at the save prompt; the exit status.
  int LeaveWith(const std::string& answer) {
    // The result is the program's exit status, or -1 when none was obtained. The check is an
    // EXPECT because ASSERT macros can't be used in a function that returns a value.
    const int status = session_.LeaveFromMenu(answer);
    EXPECT_NE(status, -1) << session_.Dump();
    return status;
  }

  // GoogleTest builds a new fixture for each test, so each test has a session object of its own.
  TmuxSession session_;
};

// The notice about the missing file holds the program until a key is pressed; after that the menu
// shows the default address, 560.
TEST_F(ShellE2eTest, WithoutASettingsFileTheDefaultsAreUsed) {
  ASSERT_TRUE(session_.Start());
  ASSERT_TRUE(session_.WaitForText("unable to read 786EWIN.CFG file", 24, 10)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press any key to continue", 26, 11)) << session_.Dump();
  session_.Type("k");
  ASSERT_TRUE(session_.WaitForText("1) ADC              560", 20, 8)) << session_.Dump();
  EXPECT_EQ(LeaveWith("n"), 0);
  // Answering N must not leave a new settings file behind, even though the program ran on
  // defaults.
  EXPECT_FALSE(session_.FileExists("786ewin.cfg"));
}

TEST_F(ShellE2eTest, MenuStandsAtItsPositionsAndOnlyYOrNEndsTheSavePrompt) {
  StartAtMenu();
  EXPECT_TRUE(session_.WaitForText("MODEL 786", 27, 4)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("1) ADC              560", 20, 8)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("2) Polled Mode Operation", 20, 10)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("3) Scanning Mode Operation", 20, 12)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("Esc) Exit program", 18, 14)) << session_.Dump();
  // The cursor rests right after the last menu line: "Esc) Exit program" starts at column 18 and
  // is 17 characters long, and 18 + 17 = 35.
  EXPECT_TRUE(session_.WaitForCursor(35, 14)) << session_.Dump();
  // Neither key is a menu choice, so the menu has to stay as it was.
  session_.Press("Up");
  session_.Type("q");
  EXPECT_TRUE(session_.WaitForText("Main Menu", 27, 6)) << session_.Dump();

  session_.Press("Escape");
  ASSERT_TRUE(session_.WaitForText(kSavePrompt, 0, 1)) << session_.Dump();
  // Escape opened this prompt but is no answer to it: it must neither count as N nor go back to
  // the menu.
  session_.Press("Escape");
  session_.Type("q");
  session_.Press("F5");
  EXPECT_TRUE(session_.WaitForText(kSavePrompt, 0, 1)) << session_.Dump();
  // The capital letter counts too; other tests answer with a small n.
  session_.Type("N");
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status)) << session_.Dump();
  EXPECT_EQ(status, 0);
  // The file existed before the start, so after N it must still hold exactly what StartAtMenu
  // wrote.
  EXPECT_EQ(session_.ReadFile("786ewin.cfg"), Join(DefaultLines()));
}

TEST_F(ShellE2eTest, AddressDialogRejectsAndSaveKeepsWhatWasTyped) {
  StartAtMenu();
  session_.Type("1");
  ASSERT_TRUE(session_.WaitForText("Enter ADC (check your manual) ", 0, 0)) << session_.Dump();
  session_.Type("560");  // the first key is not part of the line: 60
  session_.Press("Enter");
  ASSERT_TRUE(session_.WaitForText("60 is not a valid ADC address ", 0, 2)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press ENTER to try again", 0, 3)) << session_.Dump();
  session_.Press("Enter");
  // Waits for the prompt to be back and for row 2 to be blank in the same screen. Both messages of
  // this test appear on row 2, so the old one has to be gone before the next address is typed.
  ASSERT_TRUE(session_.WaitFor([](const std::vector<std::string>& rows) {
    return rows[0].rfind("Enter ADC (check your manual) ", 0) == 0 &&
           rows[2].find_first_not_of(' ') == std::string::npos;
  })) << session_.Dump();
  // The leading space is the key that is dropped, so the line entered is 600.
  session_.Type(" 600");  // a board address, but the board answers at 560
  session_.Press("Enter");
  ASSERT_TRUE(session_.WaitForText("Model 786 not found at ADC 600", 0, 2)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press ENTER to try again, ESC to abort", 0, 3)) << session_.Dump();
  // Escape gives up the search but not the address: the menu then shows 600 although no board
  // answered there.
  session_.Press("Escape");
  ASSERT_TRUE(session_.WaitForText("1) ADC              600", 20, 8)) << session_.Dump();

  EXPECT_EQ(LeaveWith("y"), 0);
  std::vector<std::string> expected = DefaultLines();
  expected[0] = "600";
  EXPECT_EQ(session_.ReadFile("786ewin.cfg"), Join(expected));
}

// Y, and 786ewin.cfg cannot be written (a folder has taken its name since
// start-up): the screen says why, a key ends the program, with status 1.
TEST_F(ShellE2eTest, AFailedSaveIsToldAndEndsWithStatusOne) {
  StartAtMenu();
  // The program has read its settings by now, so swapping the file affects the save alone. The
  // file must go first, as a folder can't be created under a name that is in use.
  std::filesystem::remove(session_.WorkDir() + "/786ewin.cfg");
  std::filesystem::create_directory(session_.WorkDir() + "/786ewin.cfg");
  session_.Press("Escape");
  ASSERT_TRUE(session_.WaitForText(kSavePrompt, 0, 1)) << session_.Dump();
  session_.Type("y");
  // The reason after the colon is the system's own text for opening a folder for writing.
  ASSERT_TRUE(session_.WaitForText("786ewin.cfg could not be saved: Is a directory", 0, 1)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press any key to continue", 0, 2)) << session_.Dump();
  session_.Type("k");
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status)) << session_.Dump();
  EXPECT_EQ(status, 1);
}

TEST_F(ShellE2eTest, AddressDialogFindsAndCalibratesTheSimulatedBoard) {
  // Written before the start because the driver reads this file when it is initialised, which
  // comes before the menu.
  session_.WriteFile("nt786sim.cfg", "calibration_ms = 200\n");
  StartAtMenu();
  session_.Type("1");
  ASSERT_TRUE(session_.WaitForText("Enter ADC (check your manual) ", 0, 0)) << session_.Dump();
  session_.Type(" 560");
  session_.Press("Enter");
  // Back at the menu without a "not found" message, the board was accepted. The last argument sets
  // a limit of 60 for this wait.
  ASSERT_TRUE(session_.WaitForText("1) ADC              560", 20, 8, 60)) << session_.Dump();
  EXPECT_EQ(LeaveWith("n"), 0);
}

// The 10-second search busy-waits: the terminal must show the cursor where
// the line entry left it (column 0 of the next row), not where it was before.
TEST_F(ShellE2eTest, DuringTheSearchTheCursorStandsWhereTheProgramPutIt) {
  StartAtMenu();
  session_.Type("1");
  ASSERT_TRUE(session_.WaitForText("Enter ADC (check your manual) ", 0, 0)) << session_.Dump();
  session_.Type(" 600");  // no board there: the whole search
  session_.Press("Enter");
  // The limit of 8 is shorter than the 10-second search, so the cursor has to be seen in place
  // while the search is still going on.
  EXPECT_TRUE(session_.WaitForCursor(0, 1, 8)) << session_.Dump();
  // Row 2 is where the "not found" message will appear; while it is blank, the search has not
  // ended and the cursor check above was made in time.
  EXPECT_EQ(session_.Row(2).find_first_not_of(' '), std::string::npos) << "still searching\n" << session_.Dump();
  ASSERT_TRUE(session_.WaitForText("Model 786 not found at ADC 600", 0, 2)) << session_.Dump();
  session_.Press("Escape");
  ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6)) << session_.Dump();
  EXPECT_EQ(LeaveWith("n"), 0);
}

// Waiting for a key, the program repaints at once when the terminal is
// large enough again, and the cursor is back at the prompt.
TEST_F(ShellE2eTest, AtTheMenuATerminalThatShrankAndGrewIsRepainted) {
  StartAtMenu();
  session_.Resize(30, 10);
  // The small size must have taken effect before the terminal grows again; otherwise the two
  // changes could merge and nothing would need repainting.
  ASSERT_TRUE(session_.WaitFor([](const std::vector<std::string>& rows) { return rows.size() == 10; }));
  session_.Resize(80, 25);
  EXPECT_TRUE(session_.WaitForText("MODEL 786", 27, 4)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("3) Scanning Mode Operation", 20, 12)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("Esc) Exit program", 18, 14)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForCursor(35, 14)) << session_.Dump();
  EXPECT_EQ(LeaveWith("n"), 0);
}

// The address is not checked when the file is read: the menu shows 123 as it stands, and the
// refusal comes when a mode is chosen. A key then leads back to the menu, not out of the program.
TEST_F(ShellE2eTest, InvalidAddressFromTheFileIsRefusedAtAMode) {
  std::vector<std::string> settings = DefaultLines();
  settings[0] = "123";
  StartAtMenu(settings);
  ASSERT_TRUE(session_.WaitForText("1) ADC              123", 20, 8)) << session_.Dump();
  session_.Type("2");
  ASSERT_TRUE(session_.WaitForText("123 is not a valid ADC address ", 0, 1)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press any key to continue", 0, 2)) << session_.Dump();
  session_.Type("k");
  ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6)) << session_.Dump();
  EXPECT_EQ(LeaveWith("n"), 0);
}

TEST_F(ShellE2eTest, SavedSettingsReadBackTheSame) {
  std::vector<std::string> settings = DefaultLines();
  settings[0] = "592";
  // The comparison is of text, not of numbers, so the six decimals matter: 250.5 written back
  // would fail.
  settings[1] = "250.500000";
  settings[2] = "16";
  settings[3] = "20";
  settings[4] = "3";
  settings[5] = "4000";
  settings[6] = "0";
  settings[7] = "17";
  // This is the largest unsigned 32-bit value, 2^32 - 1; reading it into a signed 32-bit number
  // would not give it back.
  settings[8] = "4294967295";
  for (int i = 9; i <= 11; ++i) settings[i] = std::to_string(i - 8);
  settings[41] = "4000";
  StartAtMenu(settings);
  ASSERT_TRUE(session_.WaitForText("1) ADC              592", 20, 8)) << session_.Dump();
  EXPECT_EQ(LeaveWith("Y"), 0);
  EXPECT_EQ(session_.ReadFile("786ewin.cfg"), Join(settings));
}

TEST_F(ShellE2eTest, DebugLevelShowsItsNoticeBeforeTheDriverStarts) {
  std::vector<std::string> settings = DefaultLines();
  // Index 43 is the last of the 44 lines.
  settings[43] = "1";
  session_.WriteFile("786ewin.cfg", Join(settings));
  ASSERT_TRUE(session_.Start());
  ASSERT_TRUE(session_.WaitForText("DEBUG ENABLES")) << session_.Dump();
  EXPECT_FALSE(session_.FileExists("nt786lib.log"));  // the driver logs once it is started
  // The cursor stands on the box's OK.
  ASSERT_TRUE(session_.WaitForText("[ OK ]")) << session_.Dump();
  // The search below for the box's row has no end of its own; it relies on the wait above having
  // seen the text on the screen.
  const std::vector<std::string> rows = session_.Screen();
  int okRow = 0;
  while (rows[static_cast<size_t>(okRow)].find("[ OK ]") == std::string::npos) ++okRow;
  // Adding 2 steps over the bracket and the space to the O: a box text found at column 30 would
  // put the cursor at 32.
  const int okColumn = static_cast<int>(rows[static_cast<size_t>(okRow)].find("[ OK ]")) + 2;
  EXPECT_TRUE(session_.WaitForCursor(okColumn, okRow, 5)) << session_.Dump();
  session_.Press("Enter");
  ASSERT_TRUE(session_.WaitForText("Main Menu", 27, 6)) << session_.Dump();
  // The log was absent while the notice stood and is there at the menu, which places the driver's
  // start after the Enter.
  EXPECT_TRUE(session_.FileExists("nt786lib.log"));
  EXPECT_EQ(LeaveWith("y"), 0);
  EXPECT_EQ(session_.ReadFile("786ewin.cfg"), Join(settings));
}

// --- driver start-up failures ---------------------------------------------

TEST_F(ShellE2eTest, LibraryThatCannotBeLoadedEndsWithOne) {
  // The program is copied into a folder of its own without libnt786.so, so loading the library
  // fails. The next test puts a library there and gets past this step.
  const std::string bin = session_.WorkDir() + "/bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(Adc786Path(), bin + "/adc786");
  session_.WriteFile("786ewin.cfg", Join(DefaultLines()));
  ASSERT_TRUE(session_.Start(bin + "/adc786"));
  ASSERT_TRUE(session_.WaitForText("Failed LoadLibraries(...). Cannot Start", 0, 1)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press any key to continue", 0, 2)) << session_.Dump();
  // A -1 leaves that coordinate open: the library's name may be at any column of row 4, since the
  // text around it is not fixed here.
  EXPECT_TRUE(session_.WaitForText("libnt786.so", -1, 4)) << session_.Dump();
  // "press any key to continue" is 25 characters long and starts at column 0, so the cursor stands
  // right behind it.
  EXPECT_TRUE(session_.WaitForCursor(25, 2)) << session_.Dump();
  session_.Type("k");
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status)) << session_.Dump();
  EXPECT_EQ(status, 1);
}

TEST_F(ShellE2eTest, LibraryWithoutAnEntryPointEndsWithOne) {
#ifndef DRIVER_WITHOUT_WRITE
  GTEST_SKIP() << "no stand-in driver library in this build";
#else
  const std::string bin = session_.WorkDir() + "/bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(Adc786Path(), bin + "/adc786");
  std::filesystem::copy_file(DRIVER_WITHOUT_WRITE, bin + "/libnt786.so");
  session_.WriteFile("786ewin.cfg", Join(DefaultLines()));
  ASSERT_TRUE(session_.Start(bin + "/adc786"));
  ASSERT_TRUE(session_.WaitForText("Failed CheckLibFuncs(...). Cannot Start", 0, 1)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press any key to continue", 0, 2)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("DLL_WritePortUCHAR", -1, 4)) << session_.Dump();
  session_.Type("k");
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status)) << session_.Dump();
  EXPECT_EQ(status, 1);
#endif
}

TEST_F(ShellE2eTest, FailingDriverInitShowsItsReasonAndEndsWithOne) {
  session_.WriteFile("786ewin.cfg", Join(DefaultLines()));
  session_.WriteFile("nt786sim.cfg", "seed = 3\nnoise = loud\n");
  ASSERT_TRUE(session_.Start());
  ASSERT_TRUE(session_.WaitForText("Failed DLL_Init(...). Cannot Start", 0, 1)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("press any key to continue", 0, 2)) << session_.Dump();
  EXPECT_TRUE(session_.WaitForText("nt786sim.cfg line 2", 0, 4)) << session_.Dump();
  session_.Type("k");
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status)) << session_.Dump();
  EXPECT_EQ(status, 1);
  // A start that fails must leave the settings file untouched.
  EXPECT_EQ(session_.ReadFile("786ewin.cfg"), Join(DefaultLines()));
}

// --- the terminal and the command line ------------------------------------

TEST(ShellTerminalTest, TooSmallTerminalIsRefused) {
  struct Size {
    int columns, rows;
  };
  // The first size is short both ways, the second by one row and the third by one column, so each
  // limit is tested by itself at its edge.
  for (const Size& size : {Size{70, 20}, Size{80, 24}, Size{79, 40}}) {
    TmuxSession session;
    ASSERT_TRUE(session.Start("", size.columns, size.rows));
    int status = -1;
    ASSERT_TRUE(session.WaitForExit(status)) << session.Dump();
    EXPECT_EQ(status, 1);
    const std::string line = "adc786 needs a terminal of at least 80x25; this one is " +
                             std::to_string(size.columns) + "x" + std::to_string(size.rows) + ".";
    EXPECT_TRUE(session.WaitForText(line, 0, -1)) << session.Dump();
    EXPECT_FALSE(session.FileExists("786ewin.cfg"));
  }
}

// Runs adc786 with its standard input from /dev/null; its output and status.
std::string RunWithoutTerminal(const std::string& arguments, int& status) {
  // The quotes keep a path with spaces in one piece, while the arguments stay outside them so that
  // the shell splits "--help --version" in two. Standard error joins the output, so notices on
  // either stream are seen.
  const std::string command = "'" + Adc786Path() + "' " + arguments + " </dev/null 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  // When the command can't be started, status keeps the value the caller gave it.
  if (pipe == nullptr) return output;
  char chunk[512];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  // The pipe has been read to its end by now; closing it earlier could cut the program off while
  // it was still writing.
  const int result = pclose(pipe);
  // pclose gives a wait status, not the exit code itself: an exit with 1 arrives as 256 on Linux
  // and is turned back into 1. A program ended by a signal gives -1.
  status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

TEST(ShellCommandLineTest, HelpAndVersionAnswerAndEndWithZero) {
  int status = -1;
  // Searching backwards from position 0 can match at the very start alone, so this tests for a
  // prefix.
  EXPECT_EQ(RunWithoutTerminal("--version", status).rfind("adc786 ", 0), 0u);
  EXPECT_EQ(status, 0);
  // With both options given, the help has to be in the output.
  const std::string help = RunWithoutTerminal("--help --version", status);
  EXPECT_NE(help.find("Usage: adc786"), std::string::npos) << help;
  EXPECT_NE(help.find("786ewin.cfg"), std::string::npos) << help;
  EXPECT_EQ(status, 0);
}

// No terminal is a failure: the notice, then status 1.
TEST(ShellCommandLineTest, WithoutATerminalItSaysSoAndEndsWithOne) {
  int status = -1;
  const std::string output = RunWithoutTerminal("", status);
  EXPECT_NE(output.find("Failed to get a handle to STDOUT!"), std::string::npos) << output;
  // The newline in front requires the text to begin a line of its own.
  EXPECT_NE(output.find("\nany key to exit"), std::string::npos) << output;
  EXPECT_EQ(status, 1);
}

// The harness itself, on programs whose behaviour is known.
TEST(HarnessTest, ReadsTheExitStatus) {
  TmuxSession session;
  // This program does nothing but exit with 1, so a harness that reported 0 for every run would be
  // caught.
  ASSERT_TRUE(session.Start("/bin/false"));
  int status = -1;
  ASSERT_TRUE(session.WaitForExit(status)) << session.Dump();
  EXPECT_EQ(status, 1);
}

TEST(HarnessTest, TypesReadsTheScreenAndTheCursor) {
  TmuxSession session;
  ASSERT_TRUE(session.Start("/bin/cat"));
  // The quotes and the space must reach the program as typed, not be taken by a shell on the way.
  session.Type("hello 'x'");
  ASSERT_TRUE(session.WaitForText("hello 'x'", 0, 0)) << session.Dump();
  // The nine characters typed from column 0 leave the cursor at column 9.
  EXPECT_TRUE(session.WaitForCursor(9, 0)) << session.Dump();
  // Text that isn't there makes the wait use up its limit, so the limit is kept small.
  EXPECT_FALSE(session.WaitForText("absent", -1, -1, 0.2));
  // Ctrl+D ends the input only at the start of a line; after unfinished text it would merely hand
  // that text to cat, which would go on reading.
  session.Press("Enter");
  session.Press("C-d");
  int status = -1;
  ASSERT_TRUE(session.WaitForExit(status)) << session.Dump();
  EXPECT_EQ(status, 0);
}

}  // namespace
