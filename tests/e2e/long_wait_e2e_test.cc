// The long waits end to end on the simulated board: Ctrl+C ends the board
// search as "not found", a calibration as "not successful" and a sampling
// run as "Sampling stopped" with its scans kept for the save prompt and the
// listing; it reaches only the program, never the script that started it;
// keys typed during a wait reach the prompts after it; at a key prompt
// Ctrl+C is a key as before; and a terminal that goes away in a long run
// ends the program even with SIGHUP ignored. Each wait is set up to last
// far longer than the test waits for its end.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/settings_text.h"
#include "tmux_session.h"

namespace {

constexpr double kTimeout = 60;

// A settings file: the defaults but for the scan rate and the scans a run.
std::string Settings(double scanRate = 1000.0, uint32_t scansPerRun = 100) {
  SettingsText settings;
  settings.scanRate = scanRate;
  settings.scans = scansPerRun;
  return settings.Text();
}

// One scan a second for 1000 scans: a run of about 17 minutes.
const std::string kLongRun = Settings(1.0, 1000);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whether the adc786 working in folder is in a long wait: its thread that
// reads the keyboard meanwhile, named "long wait", runs only then.
bool InLongWait(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (FirstLine(process.path() / "comm") != "adc786") continue;
    std::error_code ignored;
    if (fs::read_symlink(process.path() / "cwd", ignored) != folder) continue;
    for (const fs::directory_entry& task : fs::directory_iterator(process.path() / "task", ignored)) {
      if (FirstLine(task.path() / "comm") == "long wait") return true;
    }
  }
  return false;
}

class LongWaitE2eTest : public ::testing::Test {
 protected:
  void StartAtMenu(const std::string& simConfig, const std::string& settings = Settings(),
                   bool ignoreHangUp = false, const std::string& program = "") {
    session_.WriteFile("786ewin.cfg", settings);
    session_.WriteFile("nt786sim.cfg", simConfig);
    ASSERT_TRUE(ignoreHangUp ? session_.StartIgnoringHangUp() : session_.Start(program));
    Expect("Main Menu", 27, 6);
  }
  // Waits until the program is in a long wait (underWay) or out of it.
  bool WaitForLongWait(bool underWay) {
    const std::filesystem::path folder = std::filesystem::canonical(session_.WorkDir());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kTimeout);
    while (InLongWait(folder) != underWay) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the poll interval of a bounded wait
    }
    return true;
  }
  void Expect(const std::string& text, int column, int row) {
    ASSERT_TRUE(session_.WaitForText(text, column, row, kTimeout)) << "waiting for \"" << text << "\"\n"
                                                                   << session_.Dump();
  }
  // From the menu into a run of the settings file's set-up, under way when
  // this returns.
  void StartLongRun() {
    struct Step {
      const char* prompt;
      int row;
      const char* key;
    };
    const Step steps[] = {{"data points/scan= 1 (Y/N)? ", 0, "y"},
                          {"average 1 samples/data point (Y/N)? ", 0, "y"},
                          {"    1.00 scan rate (Y/N)? ", 0, "y"},
                          {"1000 scans per sampling run (Y/N)? ", 0, "y"},
                          {"Is everything correct (Y/N)? ", 10, "y"},
                          {"Review or revise control codes (Y/N)? ", 0, "n"},
                          {"press a key to start scanning, ESC to exit", 2, " "}};
    session_.Type("3");
    for (const Step& step : steps) {
      Expect(step.prompt, 0, step.row);
      session_.Type(step.key);
    }
    // Printed just before the run starts; the first scan follows at once.
    Expect("Activating digital input will cut scan short", 1, 3);
    ASSERT_TRUE(WaitForLongWait(true)) << session_.Dump();
  }
  void LeaveProgram() { EXPECT_EQ(session_.LeaveFromMenu("n", kTimeout), 0) << session_.Dump(); }

  TmuxSession session_;
};

TEST_F(LongWaitE2eTest, CtrlCEndsTheSearchAsNotFoundAndIsAKeyAtItsPrompt) {
  StartAtMenu("address = 560\n");
  session_.Type("1");
  Expect("Enter ADC (check your manual) ", 0, 0);
  session_.Type(" 568");  // the first key of a line entry is not part of it
  Expect("Enter ADC (check your manual) 568", 0, 0);
  session_.Press("Enter");
  // The search at 568, where no board answers.
  ASSERT_TRUE(WaitForLongWait(true)) << session_.Dump();
  const auto interrupted = std::chrono::steady_clock::now();
  session_.Press("C-c");
  Expect("Model 786 not found at ADC 568", 0, 2);
  const double searched = std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
  EXPECT_LT(searched, 9.0);  // well before the search's own 10 seconds
  Expect("press ENTER to try again, ESC to abort", 0, 3);
  EXPECT_TRUE(WaitForLongWait(false));

  // At the prompt Ctrl+C is a key as before: not Esc, so the dialog asks again.
  session_.Press("C-c");
  ASSERT_TRUE(session_.WaitFor(
      [](const std::vector<std::string>& rows) {
        return Trimmed(rows[0]) == "Enter ADC (check your manual)" && Trimmed(rows[2]).empty();
      },
      kTimeout))
      << session_.Dump();
  session_.Type(" 560");
  session_.Press("Enter");
  Expect("1) ADC              560", 20, 8);
  LeaveProgram();
}

// Lab PCs start the program from a small shell script that goes on after
// it. A Ctrl+C that ends a board search must not reach the script: the
// program goes on, leaves normally later, and the script's next line runs.
TEST_F(LongWaitE2eTest, CtrlCInASearchReachesOnlyTheProgramNotTheScriptThatStartedIt) {
  const std::string script = session_.WorkDir() + "/start-adc786";
  session_.WriteFile("start-adc786",
                     "#!/bin/sh\n"
                     "LD_LIBRARY_PATH='" ADC786_E2E_DRIVER_DIR "' '" +
                         Adc786Path() +
                         "'\n"
                         "echo $? > wrapper-status\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  StartAtMenu("address = none\n", Settings(), false, script);
  session_.Type("1");
  Expect("Enter ADC (check your manual) ", 0, 0);
  session_.Type(" 560");
  session_.Press("Enter");
  ASSERT_TRUE(WaitForLongWait(true)) << session_.Dump();
  session_.Press("C-c");
  Expect("Model 786 not found at ADC 560", 0, 2);
  Expect("press ENTER to try again, ESC to abort", 0, 3);
  session_.Press("Escape");
  Expect("Main Menu", 27, 6);
  LeaveProgram();
  EXPECT_EQ(session_.ReadFile("wrapper-status"), "0\n");
}

// Keys typed while the board is searched for, before and after the Ctrl+C
// that ends the search, are the answers to the prompts that follow: Enter
// to try again, then the new address.
TEST_F(LongWaitE2eTest, KeysTypedDuringASearchReachThePromptsAfterIt) {
  StartAtMenu("address = 560\n");
  session_.Type("1");
  Expect("Enter ADC (check your manual) ", 0, 0);
  session_.Type(" 568");
  session_.Press("Enter");
  ASSERT_TRUE(WaitForLongWait(true)) << session_.Dump();
  session_.Press("Enter");  // at "press ENTER to try again"
  session_.Press("C-c");
  session_.Type(" 560");  // the next address, its first key not part of it
  session_.Press("Enter");
  Expect("1) ADC              560", 20, 8);
  LeaveProgram();
}

TEST_F(LongWaitE2eTest, CtrlCEndsACalibrationAsNotSuccessful) {
  // Each phase would take 75 s, within its 100 s limit: left alone, this
  // calibration succeeds after two and a half minutes.
  StartAtMenu("calibration_ms = 150000\n");
  session_.Type("2");
  Expect("Calibrating...", 28, 24);  // the search is over
  ASSERT_TRUE(WaitForLongWait(true)) << session_.Dump();
  session_.Press("C-c");
  Expect("Calibration was not successful", 0, 1);
  Expect("press any key to continue", 0, 2);
  session_.Type(" ");
  Expect("Main Menu", 27, 6);
  LeaveProgram();
}

TEST_F(LongWaitE2eTest, CtrlCStopsASamplingRunAndItsScansAreSavedAndListed) {
  StartAtMenu("input.0 = dc 1.25\n", kLongRun);
  StartLongRun();
  session_.Press("C-c");
  Expect("Sampling stopped. ", 1, 4);
  const std::string report = Trimmed(session_.Row(4));
  unsigned long completed = 0, total = 0;
  ASSERT_EQ(std::sscanf(report.c_str(), " Sampling stopped. %lu of %lu scans completed", &completed, &total), 2)
      << report;
  EXPECT_EQ(total, 1000u);
  EXPECT_GE(completed, 1u);  // the first scan is taken as the run starts
  EXPECT_LT(completed, 1000u);
  Expect("Elapsed time:   ", 0, 5);

  Expect("Do you want to save the data as a text file (Y/N)?", 1, 8);
  session_.Type("y");
  Expect("Enter the name of the text file ", 0, 10);
  session_.Type(" kept.txt");
  session_.Press("Enter");
  // The listing, written after the file, shows the same scans (a page holds 24).
  const size_t shown = completed < 24 ? completed : 24;
  const std::string lastNumber = std::to_string(shown);
  ASSERT_TRUE(session_.WaitFor(
      [&](const std::vector<std::string>& rows) { return rows[shown].rfind(lastNumber + " ", 0) == 0; },
      kTimeout))
      << session_.Dump();
  const std::vector<std::string> lines = Lines(session_.ReadFile("kept.txt"));
  ASSERT_EQ(lines.size(), completed);
  const std::vector<std::string> rows = session_.Screen();
  for (size_t i = 0; i < shown; ++i) {
    long fileScan = 0, listedScan = 0;
    double fileValue = 0, listedValue = 0;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%ld %lf", &fileScan, &fileValue), 2) << lines[i];
    ASSERT_EQ(std::sscanf(rows[i + 1].c_str(), "%ld %lf", &listedScan, &listedValue), 2) << rows[i + 1];
    EXPECT_EQ(fileScan, static_cast<long>(i) + 1);
    EXPECT_EQ(listedScan, fileScan);
    EXPECT_EQ(listedValue, fileValue);
    EXPECT_NEAR(fileValue, 1250.0, 2.0);
  }
  if (completed > 24) session_.Press("Escape");  // at the first page pause
  Expect("R to retry, ESC for menu", -1, -1);
  session_.Press("Escape");
  Expect("Main Menu", 27, 6);
  LeaveProgram();
}

TEST_F(LongWaitE2eTest, ATerminalLostInALongRunEndsTheProgramWithHangUpIgnored) {
  StartAtMenu("", kLongRun, true);
  StartLongRun();
  session_.KillTerminal();
  // The run ends, the save prompt finds the terminal gone, and the program
  // ends as on any lost terminal, saving nothing.
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status, kTimeout));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(session_.ReadFile("786ewin.cfg"), kLongRun);
}

}  // namespace
