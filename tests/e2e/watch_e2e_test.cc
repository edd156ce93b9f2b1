// adc786 watch in tmux: a recording with a known step drawn in the right
// strip at the right time, a file followed as it grows, a run piped in, a
// resize, the keys that leave with the terminal as it was, and a file that
// is no recording refused before the screen is taken.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace {

std::string Header() {
  return "# adc786: scan\n# start: 2027-01-03T15:00:00.000+00:00\n# range: bipolar\n# rate: 100 Hz\n"
         "# codes: 0 1\nscan,time_s,code_0_mV,code_1_mV\n";
}

// Scans first..last (from 1) at 100 a second: code 0 at 1 V, code 1 a step
// from 0 to 2 V at 5 s.
std::string Rows(int first, int last) {
  std::string text;
  for (int scan = first; scan <= last; ++scan) {
    char row[96];
    const double time = (scan - 1) * 0.01;
    std::snprintf(row, sizeof row, "%d,%.6f,%.3f,%.3f\n", scan, time, 1000.0 + (scan % 3) * 0.01,
                  time < 5.0 ? 0.0 : 2000.0);
    text += row;
  }
  return text;
}

void Append(const TmuxSession& tmux, const std::string& name, const std::string& text) {
  std::ofstream out(tmux.WorkDir() + "/" + name, std::ios::app | std::ios::binary);
  out << text;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The shell line that runs watch and keeps the terminal's modes from before
// and after it, to be compared.
// feed: a command whose output is piped into watch.
std::string Watched(const std::string& locale, const std::string& args, const std::string& feed = "") {
  return "stty -g > modes.before; " + (feed.empty() ? "" : feed + " | ") + "LC_ALL=" + locale +
         " $ADC786 watch " + args + " 2> watch.err; s=$?; stty -g > modes.after; (exit $s)";
}

// The strip of code 1 on an 80x25 screen: rows 12..22; the chart from
// column 29 on, 5 s of 10 half way along it.
TEST(Watch, AStepShowsInItsStripAtItsTimeAndQLeavesTheTerminalAsItWas) {
  TmuxSession tmux;
  tmux.WriteFile("run.csv", Header() + Rows(1, 1001) + "# end: 1001 scans (complete)\n");
  ASSERT_TRUE(tmux.StartShellLine(Watched("C", "run.csv")));
  ASSERT_TRUE(tmux.WaitForText("run ended: 1001 scans (complete)", 0, 24)) << tmux.Dump();
  const std::vector<std::string> screen = tmux.Screen();
  ASSERT_GE(screen.size(), 25u);
  EXPECT_EQ(screen[12].substr(0, 6), "code 1") << tmux.Dump();
  EXPECT_TRUE(Has(screen[12], "2000.000 mV")) << tmux.Dump();
  EXPECT_TRUE(Has(screen[23], "|5 s")) << tmux.Dump();
  const int left = 29, step = left + (80 - left) / 2;
  for (int x = left; x < 79; ++x) {
    int top = -1, bottom = -1;
    for (int row = 12; row <= 22; ++row) {
      const std::string& line = screen[static_cast<size_t>(row)];
      if (static_cast<int>(line.size()) > x && line[static_cast<size_t>(x)] != ' ') {
        if (top < 0) top = row;
        bottom = row;
      }
    }
    ASSERT_GE(top, 0) << "column " << x << "\n" << tmux.Dump();
    if (x < step - 1) {
      EXPECT_EQ(top, 22) << "before the step, column " << x << "\n" << tmux.Dump();
    } else if (x > step + 1) {
      EXPECT_EQ(bottom, 12) << "after the step, column " << x << "\n" << tmux.Dump();
    }
  }
  tmux.Type("q");
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(status)) << tmux.Dump();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tmux.ReadFile("modes.before"), tmux.ReadFile("modes.after"));
  EXPECT_EQ(tmux.ReadFile("watch.err"), "");
}

TEST(Watch, AGrowingFileIsFollowedUntilItsEnd) {
  TmuxSession tmux;
  tmux.WriteFile("run.csv", Header() + Rows(1, 100));
  ASSERT_TRUE(tmux.StartShellLine(Watched("C.UTF-8", "run.csv")));
  ASSERT_TRUE(tmux.WaitForText("following;", 0, 24)) << tmux.Dump();
  ASSERT_TRUE(tmux.WaitForText("100 scans", -1, 0)) << tmux.Dump();
  Append(tmux, "run.csv", Rows(101, 700));
  ASSERT_TRUE(tmux.WaitForText("700 scans", -1, 0)) << tmux.Dump();
  // The step has come: code 1's latest reading and its maximum.
  ASSERT_TRUE(tmux.WaitForText("2000.000 mV", -1, 12)) << tmux.Dump();
  // Braille in a UTF-8 locale.
  bool braille = false;
  for (const std::string& row : tmux.Screen()) braille = braille || Has(row, "\xE2\xA0") || Has(row, "\xE2\xA3");
  EXPECT_TRUE(braille) << tmux.Dump();
  Append(tmux, "run.csv", Rows(701, 1001) + "# end: 1001 scans (stopped by Ctrl+C)\n");
  ASSERT_TRUE(tmux.WaitForText("run ended: 1001 scans (stopped by Ctrl+C)", 0, 24)) << tmux.Dump();
  tmux.Type("x");  // any key leaves once the run has ended
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(status)) << tmux.Dump();
  EXPECT_EQ(status, 0);
}

TEST(Watch, ARunPipedInIsDrawnAndAResizeRedraws) {
  TmuxSession tmux;
  tmux.WriteFile("nt786sim.cfg", "input.0 = dc 1.25\nnoise_uv = 0\n");
  ASSERT_TRUE(tmux.StartShellLine(
      Watched("C", "-", "$ADC786 scan --codes 0 --rate 50 --scans 100 --format csv --quiet")));
  ASSERT_TRUE(tmux.WaitForText("run ended: 100 scans (complete)", 0, 24, 60)) << tmux.Dump();
  EXPECT_TRUE(Has(tmux.Row(1), "1250.000 mV")) << tmux.Dump();
  tmux.Resize(120, 40);
  ASSERT_TRUE(tmux.WaitForText("run ended: 100 scans (complete)", 0, 39)) << tmux.Dump();
  tmux.Resize(70, 20);
  ASSERT_TRUE(tmux.WaitForText("adc786 watch needs a terminal of at least 80x25; this one is 70x20.", 0, 0))
      << tmux.Dump();
  tmux.Resize(90, 30);
  ASSERT_TRUE(tmux.WaitForText("run ended: 100 scans (complete)", 0, 29)) << tmux.Dump();
  tmux.Press("Escape");
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(status)) << tmux.Dump();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tmux.ReadFile("modes.before"), tmux.ReadFile("modes.after"));
}

// While the run goes on, only q, Esc and Ctrl+C leave; s switches the scale.
TEST(Watch, QEscAndCtrlCLeaveWhileTheRunGoesOn) {
  for (const char* key : {"q", "Escape", "C-c"}) {
    TmuxSession tmux;
    tmux.WriteFile("run.csv", Header() + Rows(1, 300));
    ASSERT_TRUE(tmux.StartShellLine(Watched("C", "run.csv")));
    ASSERT_TRUE(tmux.WaitForText("following; each strip its own scale", 0, 24)) << tmux.Dump();
    tmux.Type("s");
    ASSERT_TRUE(tmux.WaitForText("following; one scale for all strips", 0, 24)) << tmux.Dump();
    tmux.Type("x");
    tmux.Press(key);
    int status = -1;
    ASSERT_TRUE(tmux.WaitForExit(status)) << key << "\n" << tmux.Dump();
    EXPECT_EQ(status, 0) << key;
    EXPECT_EQ(tmux.ReadFile("modes.before"), tmux.ReadFile("modes.after")) << key;
  }
}

// Written afresh under watch (a new run with --force): said, not drawn.
TEST(Watch, AFileWrittenAfreshIsSaidSo) {
  TmuxSession tmux;
  tmux.WriteFile("run.csv", Header() + Rows(1, 300));
  ASSERT_TRUE(tmux.StartShellLine(Watched("C", "run.csv")));
  ASSERT_TRUE(tmux.WaitForText("300 scans", -1, 0)) << tmux.Dump();
  tmux.WriteFile("run.csv", Header());
  ASSERT_TRUE(tmux.WaitForText("stopped reading: the file was cut to", 0, 24)) << tmux.Dump();
  tmux.Type("q");
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(status)) << tmux.Dump();
  EXPECT_EQ(status, 0);
}

TEST(Watch, WhatIsNoRecordingIsRefusedInOneLineBeforeTheScreen) {
  TmuxSession tmux;
  tmux.WriteFile("notes.txt", "shopping list\n");
  // A recording its user may not read: refused as that user meets it.
  tmux.WriteFile("locked.csv", Header());
  ASSERT_EQ(chmod((tmux.WorkDir() + "/locked.csv").c_str(), 0600), 0);
  ASSERT_TRUE(tmux.StartShellLine(Watched("C", "notes.txt") +
                                  "; echo $? > first.status; $ADC786 watch missing.csv 2> missing.err; "
                                  "setpriv --reuid=65534 --regid=65534 --clear-groups $ADC786 watch locked.csv "
                                  "2> locked.err"));
  int status = -1;
  ASSERT_TRUE(tmux.WaitForExit(status)) << tmux.Dump();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tmux.ReadFile("first.status"), "1\n");
  const std::string err = tmux.ReadFile("watch.err");
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_TRUE(Has(err, "adc786 watch: notes.txt is not a recording adc786 can read: line 1")) << err;
  EXPECT_TRUE(Has(tmux.ReadFile("missing.err"), "adc786 watch: missing.csv: No such file or directory"));
  EXPECT_EQ(tmux.ReadFile("locked.err"), "adc786 watch: locked.csv: Permission denied\n");
  // The shell's screen was never taken: no chart was drawn on it.
  for (const std::string& row : tmux.Screen()) EXPECT_FALSE(Has(row, "adc786 watch:")) << tmux.Dump();
}

}  // namespace
