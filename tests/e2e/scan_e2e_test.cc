// The scanning mode end to end on the simulated board: set-up, summary,
// control codes, the run and its report, the saved file against the
// listing, retry, and the runs cut short by the digital input or by a
// converter that stops. A line entry's first key is not part of the line,
// so every typed value starts with a throwaway blank.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tmux_session.h"

namespace {

constexpr double kTimeout = 60;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "%-5ld " then " %8.3lf" per value: the number and the value texts.
bool SplitFileLine(const std::string& line, long& scan, std::vector<std::string>& values) {
  std::istringstream in(line);
  values.clear();
  if (!(in >> scan)) return false;
  for (std::string value; in >> value;) values.push_back(value);
  return true;
}

class ScanEndToEnd : public ::testing::Test {
 protected:
  // Starts the program on a board set up by simConfig and enters the
  // scanning mode; rows > 25 gives the taller console.
  void StartScanning(const std::string& simConfig, int rows = 25) {
    session_.WriteFile("nt786sim.cfg", simConfig);
    ASSERT_TRUE(session_.Start("", 80, rows));
    ASSERT_TRUE(session_.WaitForText("unable to read 786EWIN.CFG file", -1, -1, kTimeout)) << session_.Dump();
    session_.Type(" ");
    ASSERT_TRUE(session_.WaitForText("3) Scanning Mode Operation", 20, 12, kTimeout)) << session_.Dump();
    session_.Type("3");
    Expect("data points/scan= 1 (Y/N)? ", 0, 0);
  }

  void Expect(const std::string& text, int column, int row) {
    ASSERT_TRUE(session_.WaitForText(text, column, row, kTimeout)) << "waiting for \"" << text << "\"\n"
                                                                   << session_.Dump();
  }

  // A typed value: the throwaway key, the text, Enter.
  void Enter(const std::string& text) {
    session_.Type(" " + text);
    session_.Press("Enter");
  }

  // From the data points prompt to the summary, with the defaults but for
  // the scan rate when one is given.
  void DefaultSetUp(const std::string& rate = "") {
    session_.Type("y");
    Expect("average 1 samples/data point (Y/N)? ", 0, 0);
    session_.Type("y");
    Expect(" 1000.00 Max Rate (Y/N)? ", 0, 0);
    if (!rate.empty()) {
      session_.Type("n");
      Expect("Enter scan rate ", 0, 4);
      Enter(rate);
      Expect("scan rate (Y/N)? ", -1, 0);
    }
    session_.Type("y");
    Expect("100 scans per sampling run (Y/N)? ", 0, 0);
    session_.Type("y");
    Expect("Is everything correct (Y/N)? ", 0, 10);
  }

  // From the scans-per-run prompt, with the default 100, to the summary.
  void ChangeScansPerRun(const std::string& scans) {
    Expect("100 scans per sampling run (Y/N)? ", 0, 0);
    session_.Type("n");
    Enter(scans);
    Expect(scans + " scans per sampling run (Y/N)? ", 0, 0);
    session_.Type("y");
    Expect("Is everything correct (Y/N)? ", 0, 10);
  }

  // From the summary through the review (no changes) to the report.
  void StartRun() {
    session_.Type("y");
    Expect("Review or revise control codes (Y/N)? ", 0, 0);
    session_.Type("n");
    Expect("press a key to start scanning, ESC to exit", 0, 2);
    session_.Type(" ");
  }

  // Saves under name at the save prompt.
  void Save(const std::string& name) {
    Expect("Do you want to save the data as a text file (Y/N)?", 1, 8);
    session_.Type("y");
    Expect("Enter the name of the text file ", 0, 10);
    Enter(name);
  }

  void LeaveProgram() {
    session_.Press("Escape");
    Expect("Main Menu", 27, 6);
    EXPECT_EQ(session_.LeaveFromMenu("n", kTimeout), 0) << session_.Dump();
  }

  TmuxSession session_;
};

const char* kBoard =
    "clock = 3.58MHz\n"
    "noise_uv = 10\n"
    "input.0 = dc 1.25\n";

TEST_F(ScanEndToEnd, DefaultRunIsReportedSavedListedAndRetried) {
  // A taller console, so the listing pauses page by page and every listed
  // scan can be read off the screen.
  constexpr int kRows = 30;
  StartScanning(kBoard, kRows);
  DefaultSetUp();
  EXPECT_EQ(session_.Row(1).rfind("Data points per scan = 1", 0), 0u) << session_.Dump();
  EXPECT_EQ(session_.Row(5).rfind("Size of array = 400 bytes", 0), 0u) << session_.Dump();
  EXPECT_EQ(session_.Row(7).rfind("Sample run duration     0.10 seconds", 0), 0u) << session_.Dump();
  StartRun();
  Expect("100 of 100 scans completed", 1, 4);
  Expect("Sampling complete.", 0, 6);
  Expect("Elapsed time:   ", 0, 7);
  Save("run1.txt");

  // The listing: pages of 24 scans; at each pause rows 1 to 24 hold them.
  std::vector<std::string> listed;
  for (int page = 0; page < 5; ++page) {
    const int first = page * 24 + 1;
    const int count = page < 4 ? 24 : 4;
    const std::string lastNumber = std::to_string(first + count - 1);
    ASSERT_TRUE(session_.WaitFor(
        [&](const std::vector<std::string>& rows) {
          const std::string& last = rows[static_cast<size_t>(count)];
          return last.compare(0, lastNumber.size() + 1, lastNumber + " ") == 0 &&
                 (page == 4 || session_.Cursor().second == 25);
        },
        kTimeout))
        << "page " << page << "\n"
        << session_.Dump();
    const std::vector<std::string> rows = session_.Screen();
    for (int r = 1; r <= count; ++r) {
      // A later page starts at column 1, over the old page's first column.
      listed.push_back(rows[static_cast<size_t>(r)].substr(page > 0 && r == 1 ? 1 : 0));
    }
    if (page < 4) session_.Type(" ");
  }
  Expect("R to retry, ESC for menu", 1, 25);

  ASSERT_TRUE(session_.FileExists("run1.txt"));
  const std::vector<std::string> lines = Lines(session_.ReadFile("run1.txt"));
  ASSERT_EQ(lines.size(), 100u);
  ASSERT_EQ(listed.size(), 100u);
  for (size_t i = 0; i < lines.size(); ++i) {
    long fileScan = 0, listedScan = 0;
    std::vector<std::string> fileValues, listedValues;
    ASSERT_TRUE(SplitFileLine(lines[i], fileScan, fileValues)) << lines[i];
    ASSERT_TRUE(SplitFileLine(listed[i], listedScan, listedValues)) << listed[i];
    EXPECT_EQ(fileScan, static_cast<long>(i) + 1);
    EXPECT_EQ(listedScan, fileScan);
    EXPECT_EQ(listedValues, fileValues) << "scan " << i + 1;
    ASSERT_EQ(fileValues.size(), 1u);
    EXPECT_NEAR(std::stod(fileValues[0]), 1250.0, 2.0) << lines[i];
    EXPECT_EQ(lines[i].size(), 15u) << lines[i];  // "%-5ld " and " %8.3lf"
  }

  // R: the same summary, block and values; a second run saved to a folder
  // that does not exist is told, and the listing follows.
  session_.Type("r");
  Expect("Is everything correct (Y/N)? ", 0, 10);
  EXPECT_EQ(session_.Row(7).rfind("Sample run duration     0.10 seconds", 0), 0u) << session_.Dump();
  StartRun();
  Expect("100 of 100 scans completed", 1, 4);
  Save("nodir/x.txt");
  Expect("unable to open file nodir/x.txt", 0, 11);
  Expect("Press any key to continue", 0, 12);
  session_.Type(" ");
  Expect("any key to continue, ESC to end", 0, 0);
  session_.Press("Escape");  // at the first page pause
  Expect("R to retry, ESC for menu", 1, 25);
  EXPECT_EQ(Lines(session_.ReadFile("run1.txt")), lines);  // untouched
  LeaveProgram();
}

// The run busy-waits: while it lasts the terminal shows the cursor at (1,4),
// where the program put it, not behind the text before.
TEST_F(ScanEndToEnd, DuringTheRunTheCursorStandsWhereTheProgramPutIt) {
  StartScanning(kBoard);
  DefaultSetUp("10");  // 100 scans: 10 seconds
  StartRun();
  Expect("Activating digital input will cut scan short", 1, 3);
  EXPECT_TRUE(session_.WaitForCursor(1, 4, 8)) << session_.Dump();
  EXPECT_EQ(session_.Row(4).find("scans completed"), std::string::npos) << "still running\n" << session_.Dump();
  Expect("100 of 100 scans completed", 1, 4);
  Expect("Do you want to save the data as a text file (Y/N)?", 1, 8);
  session_.Type("n");
  Expect("R to retry, ESC for menu", -1, -1);
  LeaveProgram();
}

TEST_F(ScanEndToEnd, TheDigitalInputStopsTheRunAndOnlyCompletedScansAreSaved) {
  // The first conversion of a run is dropped; 37 scans of one point follow,
  // then the input is active at the next conversion.
  StartScanning(std::string(kBoard) + "digital_input = after 38\n");
  DefaultSetUp();
  StartRun();
  Expect("Sampling stopped. 37 of 100 scans completed", 1, 4);
  Expect("Elapsed time:   ", 0, 5);
  Save("stopped.txt");
  Expect("R to retry, ESC for menu", -1, -1);
  const std::vector<std::string> lines = Lines(session_.ReadFile("stopped.txt"));
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines.back().rfind("37    ", 0), 0u) << lines.back();
  LeaveProgram();
}

TEST_F(ScanEndToEnd, AnInputActiveFromTheStartSavesAnEmptyFile) {
  StartScanning(std::string(kBoard) + "digital_input = on\n");
  DefaultSetUp();
  StartRun();
  Expect("Sampling stopped. 0 of 100 scans completed", 1, 4);
  Save("none.txt");
  Expect("any key to continue, ESC to end", 0, 0);
  Expect("R to retry, ESC for menu", -1, -1);
  ASSERT_TRUE(session_.FileExists("none.txt"));
  EXPECT_EQ(session_.ReadFile("none.txt"), "");
  LeaveProgram();
}

TEST_F(ScanEndToEnd, AConverterThatStopsIsReportedAsNotFound) {
  StartScanning(std::string(kBoard) + "fault = stop_after 20\n");
  DefaultSetUp();
  StartRun();
  Expect("Unable to find Model 786", 0, 5);
  Expect("press any key to continue", 0, 6);
  session_.Type(" ");
  Expect("Main Menu", 27, 6);
  EXPECT_FALSE(session_.FileExists("stopped.txt"));
  session_.Press("Escape");
  Expect("Do you wish to save configuration (Y/N)? ", 0, 1);
  session_.Type("n");
  int status = -1;
  ASSERT_TRUE(session_.WaitForExit(status, kTimeout)) << session_.Dump();
}

TEST_F(ScanEndToEnd, ThirtyTwoPointsInIncrementModeReadThirtyTwoInputsInOrder) {
  // Input n carries (n - 16) x 0.25 V: -4.0 V up to 3.75 V.
  std::string board = "clock = 3.58MHz\nnoise_uv = 10\n";
  for (int n = 0; n < 32; ++n) {
    char line[64];
    std::snprintf(line, sizeof line, "input.%d = dc %.2f\n", n, (n - 16) * 0.25);
    board += line;
  }
  StartScanning(board);
  session_.Type("n");
  Enter("32");
  Expect("data points/scan= 32 (Y/N)? ", 0, 0);
  session_.Type("y");
  Expect("average 1 samples/data point (Y/N)? ", 0, 0);
  session_.Type("y");
  Expect("interchannel delay =  568  milliseconds (Y/N)? ", 1, 2);
  Expect("minimum settling time = 142 milliseconds", 1, 10);
  // 70 ms is seven time constants of the settling: well settled.
  session_.Type("n");
  Enter("70");
  Expect("interchannel delay =  70  milliseconds (Y/N)? ", 1, 2);
  session_.Type("y");
  Expect("Max Rate (Y/N)? ", 9, 0);
  session_.Type("y");
  ChangeScansPerRun("3");
  session_.Type("y");
  Expect("Review or revise control codes (Y/N)? ", 0, 0);
  session_.Type("y");
  Expect("Press RETURN to leave unchanged, I to increment ", 10, 24);
  Expect("  point   CCode", 20, 2);  // the second block
  Enter("i");
  Expect("Revise control codes (Y/N)?", 10, 24);
  Expect("   32      31", 20, 19);
  Expect("    1       0", 1, 4);
  session_.Type("n");
  Expect("press a key to start scanning, ESC to exit", 0, 2);
  session_.Type(" ");
  Expect("3 of 3 scans completed", 1, 4);
  Save("inputs.txt");
  Expect("R to retry, ESC for menu", -1, -1);

  const std::vector<std::string> lines = Lines(session_.ReadFile("inputs.txt"));
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    long scan = 0;
    std::vector<std::string> values;
    ASSERT_TRUE(SplitFileLine(line, scan, values)) << line;
    ASSERT_EQ(values.size(), 32u) << line;
    // Each input read where it stands, 250 mV from its neighbours. The first
    // point of a later scan follows the jump from 3.75 V to -4.0 V at the
    // wrap-around: after its 70 ms (seven time constants) up to 8 mV remain
    // when that scan starts late, as it does on a loaded machine, which
    // then leaves it no time beyond the delay.
    for (int n = 0; n < 32; ++n) {
      EXPECT_NEAR(std::stod(values[static_cast<size_t>(n)]), (n - 16) * 250.0, 25.0)
          << "scan " << scan << " point " << n + 1;
    }
  }
  LeaveProgram();
}

// An export into a pipe: its reader goes away while the program waits on
// it, then a reader holds it open and never reads. Each is a failed save,
// told as such, and the program goes on to the listing and a clean exit.
TEST_F(ScanEndToEnd, AnExportIntoAPipeThatFailsIsToldAndTheProgramGoesOn) {
  StartScanning(kBoard);
  session_.Type("y");
  Expect("average 1 samples/data point (Y/N)? ", 0, 0);
  session_.Type("y");
  Expect(" 1000.00 Max Rate (Y/N)? ", 0, 0);
  session_.Type("y");
  ChangeScansPerRun("5000");  // 5000 lines of 15 characters: more than a pipe holds
  const std::string pipe = session_.WorkDir() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

  for (const bool readerLeaves : {true, false}) {
    SCOPED_TRACE(readerLeaves ? "the reader goes away" : "the reader never reads");
    StartRun();
    Expect("5000 of 5000 scans completed", 1, 4);
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Save("pipe");
    Expect("Saving data...", 0, 11);
    if (readerLeaves) {
      ::close(reader);
      reader = -1;
    }
    Expect("unable to write file pipe", 0, 12);
    Expect("Press any key to continue", 0, 13);
    if (reader >= 0) ::close(reader);
    session_.Type(" ");  // the listing, which on 25 rows runs to its end
    Expect("R to retry, ESC for menu", -1, -1);
    if (readerLeaves) {
      session_.Type("r");
      Expect("Is everything correct (Y/N)? ", 0, 10);
    }
  }
  LeaveProgram();
}

}  // namespace
