// The set-up dialog and the flow's scans-per-run prompt and summary, on the
// in-memory screen with scripted keys. A line entry's first key is
// discarded, so every typed line starts with a throwaway blank.
#include "scan/scan_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/testing/memory_screen.h"
#include "measure/scan_limits.h"
#include "scan/scanning_mode.h"

namespace {

// The carriage return ends the entry. Empty text gives an empty line, which the tables below use
// to show that the old value stays.
std::string Line(const std::string& text) { return " " + text + "\r"; }

// The row begins with text (the rest of the row is free).
::testing::AssertionResult RowStartsWith(const MemoryScreen& screen, int row, const std::string& text) {
  if (screen.Row(row).compare(0, text.size(), text) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " is \"" << screen.Row(row) << "\", not \"" << text
                                       << "\"...";
}

// accepted counts only when returned is true. maxScanRate starts at -1.0, which no set-up gives,
// so a dialog left before the rate step can be told from one that reached it.
struct SetupRun {
  bool returned = false;  // the dialog returned before the script ran out
  bool accepted = false;
  double maxScanRate = -1.0;
};

// The caller owns the console, so the screen can still be read afterwards. The rate step writes
// run.maxScanRate before it asks, so the maximum is there even when the script ends at that
// prompt.
SetupRun RunSetup(Configuration& cfg, const std::string& keys, ScopedMemoryConsole& console) {
  console.screen().Type(keys);
  SetupRun run;
  run.returned = RunUntilScriptEnds([&] { run.accepted = ScanSetup(cfg, run.maxScanRate); });
  return run;
}

TEST(ScanSetup, DataPointsAreClampedAndTheStepRepeats) {
  const struct {
    const char* typed;
    uint32_t points;
  } cases[] = {{"0", 1},   {"40", 32}, {"-1", 32}, {"99999999999999", 32},
               {"17", 17}, {"abc", 4}, {"", 4},    {" 7 and more", 7}};
  for (const auto& c : cases) {
    ScopedMemoryConsole console;
    Configuration cfg;
    // Starting at 4, which is neither bound, tells a kept value from a clamped one: "40" gives 32
    // and "0" gives 1, but "abc" leaves 4. "-1" wraps to a huge unsigned number and so ends at 32,
    // not at 1.
    cfg.pointsPerScan = 4;
    // N, the line, then Escape at the repeated step.
    const SetupRun run = RunSetup(cfg, "n" + Line(c.typed) + "\x1b", console);
    ASSERT_TRUE(run.returned);
    EXPECT_FALSE(run.accepted);
    EXPECT_EQ(cfg.pointsPerScan, c.points) << "typed \"" << c.typed << "\"";
    EXPECT_TRUE(RowStartsWith(console.screen(), 0, "data points/scan= " + std::to_string(c.points) + " (Y/N)? "));
  }
}

TEST(ScanSetup, OnePointSkipsTheDelayAndClearsIt) {
  ScopedMemoryConsole console;
  Configuration cfg;
  cfg.pointsPerScan = 1;
  cfg.interChannelDelay = 568;
  // The two keys accept the points and the averaging. The next prompt must then be the rate, since
  // with one point the delay is set to 0 without asking.
  const SetupRun run = RunSetup(cfg, "yy", console);
  EXPECT_FALSE(run.returned);  // waiting at the rate prompt
  EXPECT_EQ(cfg.interChannelDelay, 0u);
  EXPECT_TRUE(RowStartsWith(console.screen(), 0, " 1000.00 Max Rate (Y/N)? "));
}

TEST(ScanSetup, DelayScreenShowsTheSettlingTimeOfTheClassAndTakesAnyDelay) {
  // The first two times straddle a class boundary: 1500 is still in the 142 ms class, 1501 already
  // in the 568 ms one.
  const struct {
    uint32_t calibrationTime;
    const char* text;
  } classes[] = {{1500, "142 milliseconds"}, {1501, "568 milliseconds"}, {5000, "2270 milliseconds"}};
  for (const auto& c : classes) {
    ScopedMemoryConsole console;
    Configuration cfg;
    cfg.pointsPerScan = 2;
    cfg.interChannelDelay = 568;
    cfg.calibrationTime = c.calibrationTime;
    const SetupRun run = RunSetup(cfg, "yyn" + Line("3") + "\x1b", console);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(cfg.interChannelDelay, 3u);  // below the settling time, still taken
    const MemoryScreen& screen = console.screen();
    EXPECT_TRUE(RowStartsWith(screen, 10, std::string(" minimum settling time = ") + c.text + "  "));
    EXPECT_TRUE(RowStartsWith(screen, 2, " interchannel delay =  3  milliseconds (Y/N)? "));
  }
}

// A minus sign wraps, so "-1" becomes 2^32 - 1 = 4294967295, and a longer number stops at that
// same value. Unlike the data points, the delay is not limited after parsing.
TEST(ScanSetup, DelayEntryTakesAnyNumberAndIgnoresLetters) {
  const struct {
    const char* typed;
    uint32_t delay;
  } cases[] = {{"abc", 568},
               {"", 568},
               {"0", 0},
               {"-1", 4294967295u},
               {"99999999999", 4294967295u}};  // past 32 bits: the largest delay
  for (const auto& c : cases) {
    ScopedMemoryConsole console;
    Configuration cfg;
    cfg.pointsPerScan = 2;
    cfg.interChannelDelay = 568;
    // The delay, then Y, then the rate step shows a maximum still above 0.
    const SetupRun run = RunSetup(cfg, "yyn" + Line(c.typed) + "yy", console);
    ASSERT_TRUE(run.returned) << c.typed;
    EXPECT_TRUE(run.accepted);
    EXPECT_EQ(cfg.interChannelDelay, c.delay) << c.typed;
    // Even 4294967295 ms between channels, which stretches one scan over weeks, must leave a rate
    // above 0. The default rate of 1000 is not below the maximum here, so after Y the two doubles
    // match exactly.
    EXPECT_GT(run.maxScanRate, 0.0);
    EXPECT_EQ(cfg.scanRate, run.maxScanRate);
  }
}

TEST(ScanSetup, DefaultRateIsAnnouncedAsTheMaximumAndKept) {
  ScopedMemoryConsole console;
  Configuration cfg;  // one point, averaging 1, 1000.0, fast class
  const SetupRun run = RunSetup(cfg, "yyy", console);
  ASSERT_TRUE(run.returned);
  EXPECT_TRUE(run.accepted);
  EXPECT_EQ(run.maxScanRate, 1000.0);
  EXPECT_EQ(cfg.scanRate, 1000.0);
  EXPECT_TRUE(RowStartsWith(console.screen(), 0, " 1000.00 Max Rate (Y/N)? "));
}

TEST(ScanSetup, RatePrompt) {
  // Accepting can lower the rate but not raise it: 1000.0 against a maximum of 874.0 becomes
  // 874.0, while 999.996 + 0.005 = 1000.001 passes 1000 and is announced as the maximum, yet stays
  // 999.996. 999.99 + 0.005 = 999.995 does not pass it, so the rate is shown as it is.
  const struct {
    uint32_t calibrationTime;
    double stored;
    const char* keys;  // after the points and averaging steps
    const char* prompt;
    double rate;
  } cases[] = {
      {3000, 1000.0, "y", "  874.00 Max Rate (Y/N)? ", 874.0},
      {1000, 999.996, "y", " 1000.00 Max Rate (Y/N)? ", 999.996},  // within 0.005: announced, kept
      {1000, 999.99, "y", "  999.99 scan rate (Y/N)? ", 999.99},
      {1000, 250.0, "n 0\ry", "    1.00 scan rate (Y/N)? ", 1.0},
      {1000, 250.0, "n -7\ry", "    1.00 scan rate (Y/N)? ", 1.0},
      {1000, 250.0, "n 1e9\ry", " 1000.00 Max Rate (Y/N)? ", 1000.0},
      {1000, 250.0, "n nan\ry", "    1.00 scan rate (Y/N)? ", 1.0},
      {1000, 250.0, "n 12.345\ry", "   12.35 scan rate (Y/N)? ", 12.345},  // not rounded
      {1000, 250.0, "n rate\ry", "  250.00 scan rate (Y/N)? ", 250.0},     // no number: unchanged
      {1000, -3.0, "y", "    1.00 scan rate (Y/N)? ", 1.0},                // stored out of range
      {6000, 500.0, "xqy", "  218.00 Max Rate (Y/N)? ", 218.0},            // other keys: again
  };
  for (const auto& c : cases) {
    ScopedMemoryConsole console;
    Configuration cfg;
    cfg.calibrationTime = c.calibrationTime;
    // A stored rate out of range is corrected before the first prompt, so -3.0 already shows as
    // 1.00 when the rate step is reached.
    cfg.scanRate = c.stored;
    const SetupRun run = RunSetup(cfg, std::string("yy") + c.keys, console);
    ASSERT_TRUE(run.returned) << c.keys;
    EXPECT_TRUE(run.accepted);
    EXPECT_TRUE(RowStartsWith(console.screen(), 0, c.prompt)) << c.keys;
    EXPECT_EQ(cfg.scanRate, c.rate) << c.keys;
  }
}

TEST(ScanSetup, RateEntryShowsTheMaximumAndClampsBelowOne) {
  ScopedMemoryConsole console;
  Configuration cfg;
  // Two points at 568 ms put the maximum below 1, so the usual floor of 1.0 has to give way:
  // typing 0 ends at the maximum, shown as 0.88.
  cfg.pointsPerScan = 2;
  cfg.interChannelDelay = 568;  // maximum 0.88
  const SetupRun run = RunSetup(cfg, "yyyn" + Line("0"), console);
  EXPECT_FALSE(run.returned);
  EXPECT_TRUE(RowStartsWith(console.screen(), 0, "    0.88 Max Rate (Y/N)? "));
  EXPECT_EQ(cfg.scanRate, MaxScanRate(cfg));  // 1.0 would be above it
}

TEST(ScanSetup, EscapeAtEveryStepKeepsWhatWasChanged) {
  // One script for each place to leave: the first prompt, then the redrawn points, averaging,
  // delay and rate prompts. Two points are needed, because with one the delay step would be
  // skipped and the later scripts would answer the wrong prompt.
  const char* keys[] = {"\x1b", "n 5\r\x1b", "yn\r\x1b", "yyn 9\r\x1b", "yyyn 3\r\x1b"};
  for (const char* k : keys) {
    ScopedMemoryConsole console;
    Configuration cfg;
    cfg.pointsPerScan = 2;
    const SetupRun run = RunSetup(cfg, k, console);
    ASSERT_TRUE(run.returned) << k;
    EXPECT_FALSE(run.accepted) << k;
  }
  ScopedMemoryConsole console;
  Configuration cfg;
  cfg.pointsPerScan = 2;
  // Points 5, averaging accepted, delay 9, rate 3, then Escape at the redrawn rate. The three
  // entries must survive in cfg although the dialog answers false.
  RunSetup(cfg, "n 5\ryyn 9\ryn 3\r\x1b", console);
  EXPECT_EQ(cfg.pointsPerScan, 5u);
  EXPECT_EQ(cfg.interChannelDelay, 9u);
  EXPECT_EQ(cfg.scanRate, 3.0);
}

// --- the flow: scans per run, the block and the summary -----------------

TEST(ScanningFlow, SummaryOfTheDefaultRun) {
  ScopedMemoryConsole console;
  Configuration cfg;
  ScanBuffer buffer;
  console.screen().Type("yyyy\x1b");  // points, averaging, rate, 100 scans; Esc at the summary
  ASSERT_TRUE(RunUntilScriptEnds([&] { RunScanningMode(cfg, buffer); }));
  // The whole screen is compared, so text left by an earlier prompt would fail as well. 100 scans
  // x 1 point x 4 bytes make 400, and 100 scans at 1000 hz last 0.10 seconds.
  EXPECT_EQ(console.screen().Dump(), ScreenText(R"(

Data points per scan = 1
Average 1 samples per data point
Inter-channel delay = 0  milliseconds
Scans per sample run = 100
Size of array = 400 bytes
Scanning rate =  1000.00 hz
Sample run duration     0.10 seconds


Is everything correct (Y/N)?














)"));
  EXPECT_TRUE(buffer.Held());  // the menu releases it
  EXPECT_EQ(buffer.Entries(), 100u);
}

TEST(ScanningFlow, ScansPerRunEntryAndStoredValuesOutOfRange) {
  ScopedMemoryConsole console;
  Configuration cfg;
  cfg.pointsPerScan = 0;  // as a settings file may hold them
  cfg.averaging = 0;
  cfg.scansPerRun = 0;
  cfg.scanRate = 0.0;
  ScanBuffer buffer;
  // The prompts show the values brought into range; 0 scans typed gives 1.
  console.screen().Type("yy");
  console.screen().Type("y");
  // N changes the scans, y at the repeated prompt allocates the block and Escape leaves from the
  // summary.
  console.screen().Type("n" + Line("0") + "y\x1b");
  ASSERT_TRUE(RunUntilScriptEnds([&] { RunScanningMode(cfg, buffer); }));
  EXPECT_EQ(cfg.pointsPerScan, 1u);
  EXPECT_EQ(cfg.averaging, 256u);  // the settings reader's rule: 0 wraps to 256
  EXPECT_EQ(cfg.scansPerRun, 1u);
  EXPECT_EQ(cfg.scanRate, 1.0);
  EXPECT_TRUE(RowStartsWith(console.screen(), 5, "Size of array = 4 bytes  "));
  // One scan: 1 / maxScanRate = 256 conversions of 1/3500 s.
  EXPECT_TRUE(RowStartsWith(console.screen(), 7, "Sample run duration     0.07 seconds"));
  EXPECT_EQ(buffer.Entries(), 1u);
}

TEST(ScanningFlow, ScansPerRunPromptTakesLettersAndHugeNumbers) {
  const struct {
    const char* typed;
    uint32_t scans;
  } cases[] = {{"abc", 100}, {"-1", 4294967295u}, {"12x", 12}, {"", 100}};
  for (const auto& c : cases) {
    ScopedMemoryConsole console;
    Configuration cfg;
    ScanBuffer buffer;
    // Y is not given at the scans prompt, so no block is asked for; that is why 4294967295 scans
    // can be tried and the buffer ends unheld.
    console.screen().Type("yyyn" + Line(c.typed) + "\x1b");
    ASSERT_TRUE(RunUntilScriptEnds([&] { RunScanningMode(cfg, buffer); }));
    EXPECT_EQ(cfg.scansPerRun, c.scans) << c.typed;
    EXPECT_TRUE(RowStartsWith(console.screen(), 0, (std::to_string(c.scans) + " scans").substr(0, 16)));
    EXPECT_FALSE(buffer.Held());
  }
}

TEST(ScanningFlow, ABlockBeyond32BitsIsRefusedWithTheMessage) {
  ScopedMemoryConsole console;
  Configuration cfg;
  cfg.pointsPerScan = 32;
  cfg.scansPerRun = 1u << 25;  // 2^32 bytes
  ScanBuffer buffer;
  MemoryScreen& screen = console.screen();
  // points, averaging, delay, rate, scans; the message, a key; fewer scans.
  screen.Type("yyyyy");
  // The blank answers "any key" once the message stands on row 2. The scans prompt then comes
  // back, not the set-up, so N, 10 and Y follow: 32 x 10 = 320 entries of 4 bytes, 1280 in all.
  screen.PressKeyWhen([&] { return screen.Row(2).find("unable to allocate") != std::string::npos; }, ' ');
  screen.Type("n" + Line("10") + "y\x1b");
  ASSERT_TRUE(RunUntilScriptEnds([&] { RunScanningMode(cfg, buffer); })) << screen.Row(2);
  EXPECT_EQ(buffer.Entries(), 320u);
  EXPECT_TRUE(RowStartsWith(screen, 5, "Size of array = 1280 bytes "));
}

TEST(ScanningFlow, AllocationMessageText) {
  ScopedMemoryConsole console;
  Configuration cfg;
  cfg.pointsPerScan = 32;
  cfg.scansPerRun = 1u << 25;
  ScanBuffer buffer;
  console.screen().Type("yyyyy");  // then the script ends at "any key"
  // False because the flow still waits for the key after the message, which keeps the message on
  // the screen for the checks.
  EXPECT_FALSE(RunUntilScriptEnds([&] { RunScanningMode(cfg, buffer); }));
  EXPECT_TRUE(RowStartsWith(console.screen(), 2, "unable to allocate 4294967296 bytes. Reduce number of scans "));
  EXPECT_TRUE(RowStartsWith(console.screen(), 3, "any key to continue "));
  EXPECT_FALSE(buffer.Held());
}

TEST(ScanningFlow, NoAtTheSummaryReleasesTheBlockAndStartsOver) {
  ScopedMemoryConsole console;
  Configuration cfg;
  ScanBuffer buffer;
  MemoryScreen& screen = console.screen();
  screen.Type("yyyy");
  screen.PressKeyWhen([&] { return buffer.Held(); }, 'x');  // other key: summary again
  screen.Type("n");
  bool releasedAtSetUp = false;
  // The condition always returns true; it is there to record the state while the flow waits at the
  // first prompt, before Escape is pressed. rfind from position 0 tests whether the row starts
  // with the text.
  screen.PressKeyWhen(
      [&] {
        releasedAtSetUp = !buffer.Held() && screen.Row(0).rfind("data points/scan= 1", 0) == 0;
        return true;
      },
      kEscapeKey);
  ASSERT_TRUE(RunUntilScriptEnds([&] { RunScanningMode(cfg, buffer); }));
  EXPECT_TRUE(releasedAtSetUp);
  EXPECT_FALSE(buffer.Held());
}

}  // namespace
