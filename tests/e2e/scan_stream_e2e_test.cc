// A streamed scan end to end, as its users meet it: each scan in the output
// while the run goes on, whatever ends it; a kill -9 that leaves a file that
// parses; a pipeline's reader that goes away (| head), that never reads, or a
// file system that fills; every stop signal named, once or twice; the rules
// of --output and --force; and standard output by name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_run.h"
#include "scripted_text.h"

namespace {

using Clock = std::chrono::system_clock;

// "adc786 scan: ... 37 of 1000 scans completed" or "... 37 scans completed": 37, or -1.
long CompletedIn(const std::string& err) {
  std::smatch match;
  if (!std::regex_search(err, match, std::regex("(\\d+)( of \\d+)? scans completed"))) return -1;
  return std::stol(match[1]);
}

// True once the file holds this many scan rows.
bool HasRows(const CommandFolder& folder, const std::string& name, size_t rows) {
  return folder.Exists(name) && CsvRows(folder.Read(name)).size() >= rows + 1;
}

// Whole lines only: a reader drops a last line that has no newline yet.
std::string WholeLines(const std::string& text) { return text.substr(0, text.rfind('\n') + 1); }

// Each row is the next scan, 1, 2, 3 ..., with all its columns.
void ExpectConsecutiveRows(const std::string& text, size_t columns) {
  const auto rows = CsvRows(WholeLines(text));
  ASSERT_FALSE(rows.empty());
  for (size_t s = 1; s < rows.size(); ++s) {
    ASSERT_EQ(rows[s].size(), columns) << "row " << s;
    ASSERT_EQ(rows[s][0], std::to_string(s)) << "row " << s;
  }
}

// "# start: 2026-12-23T17:28:15.871+01:00" as a time point.
Clock::time_point StartOf(const std::string& csv) {
  std::smatch m;
  const std::regex start(
      "# start: (\\d{4})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})([+-])(\\d\\d):(\\d\\d)");
  if (!std::regex_search(csv, m, start)) return {};
  tm fields{};
  fields.tm_year = std::stoi(m[1]) - 1900;
  fields.tm_mon = std::stoi(m[2]) - 1;
  fields.tm_mday = std::stoi(m[3]);
  fields.tm_hour = std::stoi(m[4]);
  fields.tm_min = std::stoi(m[5]);
  fields.tm_sec = std::stoi(m[6]);
  const long offset = (m[8] == "-" ? -1 : 1) * (std::stol(m[9]) * 3600 + std::stol(m[10]) * 60);
  return Clock::from_time_t(timegm(&fields) - offset) + std::chrono::milliseconds(std::stoi(m[7]));
}

// --- a run cut short by any means leaves what it took ---------------------

// kill -9 leaves a file whose lines are whole but for perhaps the last, and
// that holds every scan completed up to a second before the kill.
TEST(ScanStream, AKillLeavesAFileThatHoldsEveryScanUpToASecondBefore) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  Clock::time_point killedAt{};
  options.whileRunning = [&](pid_t pid, const CommandResult&) {
    if (killedAt != Clock::time_point{} || !HasRows(folder, "run.csv", 150)) return;
    killedAt = Clock::now();
    ::kill(pid, SIGKILL);
  };
  const CommandResult result = RunAdc786(folder,
                                         {"scan", "--codes", "0,1", "--delay", "0", "--rate", "100",
                                          "--continuous", "--format", "csv", "--output", "run.csv"},
                                         options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 128 + SIGKILL);
  const std::string text = folder.Read("run.csv");
  ExpectConsecutiveRows(text, 4);
  const auto rows = CsvRows(WholeLines(text));
  ASSERT_GE(rows.size(), 2u) << text;
  const double lastTime = std::stod(rows.back()[1]);
  const double killedAfter = std::chrono::duration<double>(killedAt - StartOf(text)).count();
  // The scan due a second before the kill may lie up to a period (10 ms)
  // before that second; the start line keeps milliseconds, and the grid
  // starts just after it.
  EXPECT_GE(lastTime, killedAfter - 1.0 - 0.02) << "the file lost scans older than a second";
  EXPECT_EQ(text.find("# end:"), std::string::npos);
}

// True while the signal is sent to the process but not yet taken.
bool Pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0) return true;
  }
  return false;
}

// Sends the signal `times` times, each once the one before has been taken
// (two sent at once would be taken as one), as GNU timeout sends SIGTERM to
// the program and then to its group.
void Signal(pid_t pid, int signal, int times) {
  for (int i = 0; i < times; ++i) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (i > 0 && Pending(pid, signal) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ::kill(pid, signal);
  }
}

// A second signal, or a third, never loses the run. Each signal is named
// where the run's end is told.
struct SignalCase {
  const char* name;
  int signal;
  int times;
  const char* text;  // how the run's end names it
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
class StopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, EndsTheRunWithEveryScanAndNamesTheSignal) {
  const SignalCase& c = GetParam();
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  bool sent = false;
  options.whileRunning = [&](pid_t pid, const CommandResult&) {
    if (sent || !HasRows(folder, "run.csv", 3)) return;
    Signal(pid, c.signal, c.times);
    sent = true;
  };
  const CommandResult result = RunAdc786(
      folder,
      {"scan", "--codes", "0", "--rate", "50", "--scans", "100000", "--format", "csv", "--output", "run.csv"},
      options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 130) << result.err;
  const std::string ended = std::string("stopped by ") + c.text;
  EXPECT_NE(result.err.find("adc786 scan: " + ended + ": "), std::string::npos) << result.err;
  const long completed = CompletedIn(result.err);
  ASSERT_GE(completed, 3) << result.err;
  const std::string text = folder.Read("run.csv");
  ExpectConsecutiveRows(text, 3);
  EXPECT_EQ(CsvRows(text).size(), static_cast<size_t>(completed) + 1);
  EXPECT_EQ(Lines(text).back(), "# end: " + std::to_string(completed) + " scans (" + ended + ")");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT, 1, "Ctrl+C"},
                                           SignalCase{"CtrlCTwice", SIGINT, 2, "Ctrl+C"},
                                           SignalCase{"Term", SIGTERM, 1, "SIGTERM"},
                                           SignalCase{"TermTwiceAsTimeoutSendsIt", SIGTERM, 2, "SIGTERM"},
                                           SignalCase{"Hup", SIGHUP, 1, "SIGHUP"},
                                           SignalCase{"HupThrice", SIGHUP, 3, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under nohup a hang-up is ignored, and the run goes on to its end.
TEST(StopSignalIgnored, AHangUpUnderNohupLetsTheRunGoOn) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.prefix = {"nohup"};
  bool sent = false;
  options.whileRunning = [&](pid_t pid, const CommandResult&) {
    if (sent || !HasRows(folder, "run.csv", 3)) return;
    ::kill(pid, SIGHUP);
    sent = true;
  };
  const CommandResult result = RunAdc786(
      folder, {"scan", "--codes", "0", "--rate", "50", "--scans", "25", "--format", "csv", "--output", "run.csv"},
      options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_TRUE(sent);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(folder.Read("run.csv")).back(), "# end: 25 scans (complete)");
}

// read keeps its statistics through a repeated SIGTERM and through SIGHUP.
// Between readings a second apart it ends within a slice of its sleep, and
// the second SIGTERM comes in that time.
TEST(ReadStop, ARepeatedOrHangUpSignalKeepsTheStatistics) {
  for (const auto& [signal, times] : {std::pair{SIGTERM, 2}, std::pair{SIGHUP, 1}}) {
    CommandFolder folder;
    folder.Write("nt786sim.cfg", kBoard);
    CommandOptions options;
    bool sent = false;
    options.whileRunning = [&, signal = signal, times = times](pid_t pid, const CommandResult& soFar) {
      if (sent || !CatchesSignal(pid, SIGTERM) || Lines(soFar.out).size() < 2) return;
      Signal(pid, signal, times);
      sent = true;
    };
    const CommandResult result = RunAdc786(folder, {"read", "--interval", "1000"}, options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 130) << signal << ": " << result.err;
    EXPECT_NE(result.err.find("  bits  drift uV/h  failed"), std::string::npos) << signal << ": " << result.err;
    EXPECT_NE(result.err.find(std::to_string(Lines(result.out).size()) + " readings in"), std::string::npos)
        << result.err;
  }
}

// --- a run the machine stops ---------------------------------------------

// Stops the program for 1.5 s once the file holds 5 rows (SIGSTOP, SIGCONT),
// as a stall of the machine would.
void StallAtRow5(const CommandFolder& folder, CommandOptions& options) {
  auto stoppedAt = std::make_shared<std::chrono::steady_clock::time_point>();
  auto resumed = std::make_shared<bool>(false);
  options.whileRunning = [&folder, stoppedAt, resumed](pid_t pid, const CommandResult&) {
    if (*resumed) return;
    if (*stoppedAt == std::chrono::steady_clock::time_point{}) {
      if (!HasRows(folder, "run.csv", 5)) return;
      ::kill(pid, SIGSTOP);
      *stoppedAt = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - *stoppedAt >= std::chrono::milliseconds(1500)) {
      ::kill(pid, SIGCONT);
      *resumed = true;
    }
  };
}

// The "# late:" line among the comments after the last row and before the
// end; empty when there is none there.
std::string LateLineOf(const std::string& csv) {
  const std::vector<std::string> lines = Lines(csv);
  for (size_t i = lines.size(); i-- > 0 && lines[i].rfind("#", 0) == 0;)
    if (lines[i].rfind("# late: ", 0) == 0 && i + 1 < lines.size()) return lines[i];
  return "";
}

// The scans taken in the burst after a stall carry the times they were
// taken, not their grid times, and the run's end says how many were late
// and by how much at most: on standard error, and in the csv before its end.
TEST(ScanTiming, ScansAfterAStallCarryTheirOwnTimesAndAreCountedLate) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  StallAtRow5(folder, options);
  const CommandResult result = RunAdc786(
      folder, {"scan", "--codes", "0", "--rate", "10", "--scans", "40", "--format", "csv", "-o", "run.csv"},
      options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string text = folder.Read("run.csv");
  const auto rows = CsvRows(text);
  ASSERT_EQ(rows.size(), 41u) << text;
  double mostLate = 0, before = -1;
  for (size_t k = 1; k < rows.size(); ++k) {
    const double time = std::stod(rows[k][1]);
    EXPECT_GT(time, before) << "row " << k;
    before = time;
    mostLate = std::max(mostLate, time - static_cast<double>(k - 1) * 0.1);
  }
  EXPECT_GT(mostLate, 1.0) << "no time shows the stall";
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(result.err, m,
                        std::regex("adc786 scan: warning: (\\d+) of 40 scans started late, more than 10 ms "
                                   "after their time on the rate's grid, the latest by ([\\d.]+) ms; ")))
      << result.err;
  EXPECT_GE(std::stoi(m[1]), 5);
  EXPECT_NEAR(std::stod(m[2]) / 1000.0, mostLate, 0.002);
  EXPECT_EQ(LateLineOf(text), "# late: " + m[1].str() +
                                  " scans more than 10 ms after their grid time, the "
                                  "latest by " +
                                  m[2].str() + " ms");
  EXPECT_EQ(Lines(text).back(), "# end: 40 scans (complete)");
}

// --strict-timing ends the run at its first late scan, with its own status
// and message, and the csv's end names the scan.
TEST(ScanTiming, StrictTimingEndsTheRunAtItsFirstLateScan) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  StallAtRow5(folder, options);
  const CommandResult result = RunAdc786(folder,
                                         {"scan", "--codes", "0", "--rate", "10", "--scans", "40", "--format",
                                          "csv", "-o", "run.csv", "--strict-timing"},
                                         options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 5) << result.err;
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(result.err, m,
                        std::regex("adc786 scan: scan (\\d+) started [\\d.]+ ms after its time on the rate's "
                                   "grid \\(more than 10 ms; --strict-timing\\): (\\d+) of 40 scans "
                                   "completed, written to run.csv\n")))
      << result.err;
  const int late = std::stoi(m[1]), completed = std::stoi(m[2]);
  EXPECT_EQ(late, completed + 1);
  const std::string text = folder.Read("run.csv");
  EXPECT_EQ(CsvRows(text).size(), static_cast<size_t>(completed) + 1);
  EXPECT_EQ(Lines(text).back(), "# end: " + m[2].str() + " scans (scan " + m[1].str() + " was late)");
  // How late it was, before the end.
  EXPECT_EQ(LateLineOf(text).rfind("# late: 1 scan more than 10 ms after its grid time, the latest by ", 0), 0u)
      << text;
}

// --- the output's reader -------------------------------------------------

// `| head` ends the run at once, cleanly, as it ends read.
TEST(ScanStream, APipelinesReaderThatLeavesEndsTheRunCleanly) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.prefix = {"bash", "-c", "\"$0\" \"$@\" | head -n 20; exit ${PIPESTATUS[0]}"};
  options.timeoutSeconds = 60;
  // A run until stopped: nothing but its reader's going can end it.
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0", "--rate", "max", "--continuous", "--quiet"}, options);
  ASSERT_FALSE(result.timedOut) << "the run went on without its reader";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(WithoutLateScans(result.err), "");
  EXPECT_EQ(Lines(result.out).size(), 20u);
}

// A reader that goes away between two scans ends the run at once, not at
// the next scan's write: at a scan every 1000 s, | head -n 1 would hold the
// board's lock for that long.
TEST(ScanStream, AReaderThatLeavesBetweenSlowScansEndsTheRunAtOnce) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.prefix = {"bash", "-c", "\"$0\" \"$@\" | head -n 1; exit ${PIPESTATUS[0]}"};
  options.timeoutSeconds = 60;
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0", "--rate", "0.001", "--continuous", "--quiet"}, options);
  ASSERT_FALSE(result.timedOut) << "the run waited for its next scan to find its reader gone";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "1      1250.000\n");
}

// read too: between readings 10 minutes apart, | head -n 1 ends it at once.
TEST(ReadStream, AReaderThatLeavesBetweenSlowReadingsEndsTheRunAtOnce) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.prefix = {"bash", "-c", "\"$0\" \"$@\" | head -n 1; exit ${PIPESTATUS[0]}"};
  options.timeoutSeconds = 60;
  const CommandResult result = RunAdc786(folder, {"read", "--interval", "600000", "--quiet"}, options);
  ASSERT_FALSE(result.timedOut) << "the run waited for its next reading to find its reader gone";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Lines(result.out).size(), 1u) << result.out;
}

// A reader stopped while the run ends is waited for from the run's end, not
// from when it stopped reading: back within the limit, it gets every scan
// and the end, though it was away far longer than the limit in all.
TEST(ScanStream, AReaderBackSoonAfterTheRunsEndGetsEveryScan) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.outputPipeBytes = 4096;
  // Back a second after the run has ended (its progress line's thread is
  // gone).
  bool running = false;
  std::chrono::steady_clock::time_point ended{};
  options.stderrOnTerminal = true;
  options.readOutputWhen = [&](pid_t pid, const std::string&) {
    size_t threads = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      (void)entry;
      ++threads;
    }
    running = running || threads >= 3;
    if (running && threads <= 2 && ended == std::chrono::steady_clock::time_point{})
      ended = std::chrono::steady_clock::now();
    return ended != std::chrono::steady_clock::time_point{} &&
           std::chrono::steady_clock::now() - ended >= std::chrono::seconds(1);
  };
  // 7 s of scans: the pipe is full within the first, so the write has
  // stalled for 6 s when the run ends.
  const CommandResult result = RunAdc786(
      folder, {"scan", "--codes", "0", "--rate", "200", "--scans", "1400", "--format", "csv", "--quiet"},
      options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0) << result.err;
  ExpectConsecutiveRows(result.out, 3);
  EXPECT_EQ(CsvRows(result.out).size(), 1401u);
  EXPECT_EQ(Lines(result.out).back(), "# end: 1400 scans (complete)");
}

// After a stop signal the writer waits for a reader that takes nothing; a
// second signal gives it up, and the run ends as that stop: named, 130.
TEST(ScanStream, ASecondSignalGivesUpAStalledOutputAndEndsAsTheStop) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.outputPipeBytes = 4096;
  options.readOutputWhen = [](pid_t, const std::string& err) {
    return err.find("given up") != std::string::npos;
  };
  // Once the run is under way (its line before the run is out) and has
  // filled the pipe.
  std::chrono::steady_clock::time_point started{};
  bool sent = false;
  options.whileRunning = [&](pid_t pid, const CommandResult& soFar) {
    if (sent) return;
    if (started == std::chrono::steady_clock::time_point{}) {
      if (soFar.err.find("adc786 scan: ") != std::string::npos) started = std::chrono::steady_clock::now();
      return;
    }
    if (std::chrono::steady_clock::now() - started < std::chrono::seconds(1)) return;
    Signal(pid, SIGTERM, 2);
    sent = true;
  };
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0", "--rate", "1000", "--continuous", "--format", "csv"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_TRUE(std::regex_search(
      result.err, std::regex("adc786 scan: stopped by SIGTERM: \\d+ of \\d+ scans written to standard "
                             "output; the rest were given up at the repeated SIGTERM, as nothing read it")))
      << result.err;
}

// A reader that never reads: the pipe fills, then the queue (made small
// through the test seam), and the run stops with the output named and the
// scans taken and written. What was written is every scan from the first,
// none missing, none twice.
TEST(ScanStream, AReaderThatNeverReadsStopsTheRunAndNoScanIsLost) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.environment = {"ADC786_QUEUE_SCANS=4"};
  options.outputPipeBytes = 4096;
  options.readOutputWhen = [](pid_t, const std::string& err) {
    return err.find("could not keep up") != std::string::npos;
  };
  const CommandResult result = RunAdc786(
      folder, {"scan", "--codes", "0", "--rate", "max", "--continuous", "--format", "csv", "--quiet"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1) << result.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(result.err, m,
                                std::regex("adc786 scan: standard output could not keep up: (\\d+) scans taken, "
                                           "(\\d+) written; .*--output")))
      << result.err;
  const long taken = std::stol(m[1]), written = std::stol(m[2]);
  EXPECT_EQ(Lines(WithoutLateScans(result.err)).size(), 1u) << result.err;
  ExpectConsecutiveRows(result.out, 3);
  EXPECT_EQ(static_cast<long>(CsvRows(WholeLines(result.out)).size()) - 1, written) << result.out;
  // The queue held the rest.
  EXPECT_GE(taken, written);
  EXPECT_LE(taken - written, 4);
}

// A reader that comes back after the run stopped for want of room gets every
// scan the run took, and the csv's end says why it stopped.
TEST(ScanStream, AReaderThatFellBehindGetsEveryScanAndTheReason) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.environment = {"ADC786_QUEUE_SCANS=4"};
  options.outputPipeBytes = 8192;  // two pages: a few seconds of rows at 50 Hz
  options.stderrOnTerminal = true;
  // The run has ended once its progress line's thread has: the program is
  // down to its main thread and the writer (or has ended).
  bool running = false;
  options.readOutputWhen = [&](pid_t pid, const std::string&) {
    size_t threads = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      (void)entry;
      ++threads;
    }
    running = running || threads >= 3;
    return running && threads <= 2;
  };
  // Slow enough that the pipe takes a few seconds to fill, so the run is
  // seen going on before it stops.
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0", "--rate", "50", "--continuous", "--format", "csv"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1) << result.err;
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(result.err, m, std::regex("could not keep up: (\\d+) scans taken, (\\d+) written")))
      << result.err;
  EXPECT_EQ(m[1], m[2]);
  ExpectConsecutiveRows(result.out, 3);
  EXPECT_EQ(Lines(result.out).back(), "# end: " + m[1].str() + " scans (the output could not keep up)");
}

// --- the output fails -------------------------------------------------------

// A full device or file system stops the run at once, with its own error and
// advice that fits it; what reached the file is whole rows.
TEST(ScanStream, AFullDeviceStopsTheRunWithItsMessage) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  const CommandResult result = RunAdc786(
      folder, {"scan", "--codes", "0", "--rate", "max", "--scans", "100000", "--output", "/dev/full", "--quiet"});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::regex_search(WithoutLateScans(result.err),
                                std::regex("^adc786 scan: cannot write to /dev/full \\(No space left on "
                                           "device\\): 0 of \\d+ scans written; free some space")))
      << result.err;
  EXPECT_EQ(Lines(WithoutLateScans(result.err)).size(), 1u) << result.err;
}

TEST(ScanStream, AFullFileSystemStopsTheRunAndKeepsWholeRows) {
  if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "no private mount namespace here (needs root)";
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  ASSERT_EQ(::mkdir(folder.PathOf("small").c_str(), 0755), 0);
  // A 64 KiB file system of its own, seen by this run only; the file is
  // copied out before the namespace, and the file system with it, goes.
  CommandOptions options;
  options.prefix = {
      "unshare", "-m", "sh", "-c",
      // One script, its two halves joined.
      "mount -t tmpfs -o size=64k tmpfs small || exit 99; \"$0\" \"$@\"; s=$?; "  // NOLINT(bugprone-suspicious-missing-comma)
      "cp small/run.csv kept.csv; exit $s"};
  const CommandResult result = RunAdc786(folder,
                                         {"scan", "--codes", "0-3", "--delay", "0", "--rate", "max",
                                          "--continuous", "--format", "csv", "--output", "small/run.csv"},
                                         options);
  ASSERT_FALSE(result.timedOut);
  ASSERT_NE(result.status, 99) << "tmpfs could not be mounted: " << result.err;
  EXPECT_EQ(result.status, 1);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(result.err, m,
                                std::regex("adc786 scan: cannot write to small/run.csv \\(No space left on "
                                           "device\\): (\\d+) of (\\d+) scans written; free some space")))
      << result.err;
  const std::string text = folder.Read("kept.csv");
  EXPECT_GT(text.size(), 60000u);
  ExpectConsecutiveRows(text, 6);
  EXPECT_EQ(static_cast<long>(CsvRows(WholeLines(text)).size()) - 1, std::stol(m[1]));
}

// read's failed write says its own cause too.
TEST(ReadStream, AFullStandardOutputSaysSo) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" > /dev/full"};
  const CommandResult result = RunAdc786(folder, {"read", "--count", "3"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(
      result.err.find("adc786 read: cannot write the readings to standard output (No space left on device); "
                      "free some space"),
      std::string::npos)
      << result.err;
}

// --- where the output goes ---------------------------------------------------

// --force leaves an existing file exactly as it was until the first scan: a
// run refused before then (a rate above the maximum, no board) keeps it,
// also a file with a second name, which is written in place.
TEST(ScanStream, ARunRefusedBeforeItsFirstScanLeavesTheFileAsItWas) {
  CommandFolder folder;
  folder.Write("run.txt", "keep me\n");
  ASSERT_EQ(::link(folder.PathOf("run.txt").c_str(), folder.PathOf("other.txt").c_str()), 0);
  for (const char* board : {kBoard, "address = none\n"}) {
    folder.Write("nt786sim.cfg", board);
    const CommandResult result =
        RunAdc786(folder, {"scan", "--codes", "0", "--rate", "2000", "--output", "run.txt", "--force"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(folder.Read("run.txt"), "keep me\n") << result.err;
    EXPECT_EQ(folder.Read("other.txt"), "keep me\n");
  }
  // A file made for a run that never began is taken away, also one made
  // through a symbolic link to nothing (the link stays).
  ASSERT_EQ(::symlink("target.txt", folder.PathOf("link.txt").c_str()), 0);
  for (const char* board : {kBoard, "address = none\n"}) {
    folder.Write("nt786sim.cfg", board);
    const CommandResult result =
        RunAdc786(folder, {"scan", "--codes", "0", "--rate", "2000", "--output", "link.txt", "--force"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_FALSE(folder.Exists("target.txt")) << result.err;
  }
  folder.Write("nt786sim.cfg", kBoard);
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0", "--rate", "2000", "--output", "new.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(folder.Exists("new.txt"));
}

// "-" and /dev/stdout are standard output itself, whose >> is kept; no file
// named "-" is made.
TEST(ScanStream, StandardOutputByNameKeepsTheShellsAppend) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  folder.Write("app.txt", "earlier\n");
  CommandOptions options;
  options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" >> app.txt"};
  for (const char* name : {"-", "/dev/stdout"}) {
    const CommandResult result =
        RunAdc786(folder, {"scan", "--codes", "0", "--scans", "2", "--output", name, "--force"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
  }
  EXPECT_EQ(folder.Read("app.txt"),
            "earlier\n1      1250.000\n2      1250.000\n1      1250.000\n2      1250.000\n");
  EXPECT_FALSE(folder.Exists("-"));
}

// A second run on a file that a first one writes is refused at once, told
// which program writes it, and the file keeps the first run's rows alone.
TEST(ScanStream, ASecondRunOnTheFileAFirstWritesIsRefusedNamingIt) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  CommandResult second;
  bool ran = false;
  options.whileRunning = [&](pid_t pid, const CommandResult&) {
    if (ran || !HasRows(folder, "race.csv", 3)) return;
    second = RunAdc786(folder,
                       {"scan", "--codes", "0", "--scans", "3", "--format", "csv", "--force", "-o", "race.csv"});
    ran = true;
    ::kill(pid, SIGINT);
  };
  const CommandResult first = RunAdc786(
      folder, {"scan", "--codes", "0", "--rate", "50", "--continuous", "--format", "csv", "-o", "race.csv"},
      options);
  ASSERT_FALSE(first.timedOut);
  ASSERT_TRUE(ran);
  EXPECT_EQ(first.status, 130) << first.err;
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_TRUE(std::regex_search(
      second.err, std::regex("^adc786 scan: race.csv is being written by another run \\(adc786 scan, "
                             "process \\d+\\); wait until it has ended, or give another --output\n$")))
      << second.err;
  const std::string text = folder.Read("race.csv");
  EXPECT_EQ(text.find('\0'), std::string::npos);
  ExpectConsecutiveRows(text, 3);
  EXPECT_EQ(Lines(text).back().rfind("# end: ", 0), 0u) << text;
}

// --- the progress line --------------------------------------------------------

// With the rows on standard error's terminal, the rows are the progress: no
// line is drawn for them to be written after.
TEST(ScanStream, RowsOnTheProgressLinesTerminalDrawNoLine) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.stderrOnTerminal = true;
  options.prefix = {"sh", "-c", "exec \"$0\" \"$@\" 1>&2"};
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0", "--rate", "4", "--scans", "6", "--quiet"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string rows;
  for (int s = 1; s <= 6; ++s) rows += std::to_string(s) + "      1250.000\r\n";
  EXPECT_EQ(WithoutLateScans(result.err), rows);
}

// A stop in the settling wait before the first scan says so, as a stop in
// the calibration does.
TEST(ScanStream, AStopBeforeTheFirstScanSaysSo) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  // The line before the run comes just before the settling wait (200 ms):
  // the program is held there while the signal comes.
  options.onError = [](pid_t pid, const std::string& err) {
    if (err.find("adc786 scan: 1 point") == std::string::npos) return false;
    ::kill(pid, SIGSTOP);
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    return true;
  };
  const CommandResult result =
      RunAdc786(folder, {"scan", "--codes", "0", "--rate", "10", "--scans", "50"}, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_EQ(Lines(result.err).back(), "adc786 scan: stopped by SIGTERM before the first scan") << result.err;
  EXPECT_EQ(result.out, "");
}

// A run until stopped shows what it took, for how long and at what rate; a
// run for a time, what is left of it.
TEST(ScanStream, TheProgressLineOfARunUntilStoppedAndOfARunForATime) {
  const struct {
    std::vector<std::string> length;
    const char* line;
  } cases[] = {{{"--continuous"}, "scans [1-9]\\d*, elapsed \\d+:\\d\\d, \\d+\\.\\d+ scans/s"},
               {{"--duration", "1h"}, "scan [1-9]\\d* of 36000, elapsed \\d+:\\d\\d, left 59:\\d\\d"}};
  for (const auto& c : cases) {
    CommandFolder folder;
    folder.Write("nt786sim.cfg", kBoard);
    CommandOptions options;
    options.stderrOnTerminal = true;
    const std::regex line(c.line);
    options.onError = [&](pid_t pid, const std::string& err) {
      if (!std::regex_search(err, line)) return false;
      ::kill(pid, SIGINT);
      return true;
    };
    std::vector<std::string> args{"scan", "--codes", "0", "--rate", "10"};
    args.insert(args.end(), c.length.begin(), c.length.end());
    const CommandResult result = RunAdc786(folder, args, options);
    ASSERT_FALSE(result.timedOut) << c.line << "\n" << result.err;
    EXPECT_EQ(result.status, 130) << result.err;
  }
}

}  // namespace
