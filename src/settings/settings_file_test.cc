// The settings file: what a save writes, what a read makes of good, odd and
// broken files, and that a failed save leaves the old file whole.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "files/file_replace.h"
#include "files/testing/save_cases.h"
#include "settings/settings_range.h"
#include "support/settings_text.h"
#include "support/temp_folder.h"

namespace {

// The 44 lines of a file written from the defaults.
std::vector<std::string> DefaultLines() { return SettingsText{}.Lines(); }

std::string Join(const std::vector<std::string>& lines, const std::string& end = "\n") {
  return SettingsText::JoinLines(lines, end);
}

// Every field defined and, but for those kept as read, in range.
void ExpectInRange(const Configuration& cfg) {
  EXPECT_GE(cfg.pointsPerScan, 1u);
  EXPECT_LE(cfg.pointsPerScan, 32u);
  EXPECT_GE(cfg.averaging, 1u);
  EXPECT_LE(cfg.averaging, 256u);
  EXPECT_GE(cfg.scansPerRun, 1u);
  EXPECT_TRUE(std::isfinite(cfg.scanRate));
  EXPECT_GT(cfg.scanRate, 0.0);
  EXPECT_LE(cfg.scanRate, kHighestScanRate);
  for (size_t i = 1; i <= 32; ++i) EXPECT_LE(cfg.controlCodes[i], 31u) << "entry " << i;
  EXPECT_TRUE(cfg.polarity == 0 || cfg.polarity == 128) << cfg.polarity;
}

bool SameRecord(const Configuration& a, const Configuration& b) {
  return a.adcAddress == b.adcAddress && a.scanRate == b.scanRate && a.averaging == b.averaging &&
         a.interChannelDelay == b.interChannelDelay && a.pointsPerScan == b.pointsPerScan &&
         a.scansPerRun == b.scansPerRun && a.polarity == b.polarity && a.channelCode == b.channelCode &&
         a.controlCodes == b.controlCodes;
}

// Each test runs in a fresh working directory.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work_.Entered());
    debugLevel = 0;
  }
  void TearDown() override { debugLevel = 0; }

  void WriteFile(const std::string& contents) {
    std::ofstream(kSettingsFileName, std::ios::binary | std::ios::trunc) << contents;
  }
  std::string FileText() {
    std::ifstream in(kSettingsFileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> DirectoryEntries() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work_.Dir())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Reads the file, counting the debug notices it asks for.
  Configuration Read(bool* opened = nullptr) {
    Configuration cfg;
    bool noticeDue = false;
    bool result = ReadSettings(cfg, noticeDue);
    if (noticeDue) ++noticesDue_;
    if (opened != nullptr) *opened = result;
    return cfg;
  }
  size_t NoticesDue() const { return noticesDue_; }

  size_t noticesDue_ = 0;
  ScopedWorkingFolder work_{"settings"};
};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaultsAndFalse) {
  Configuration cfg;
  cfg.adcAddress = 1;
  cfg.scanRate = 5;
  cfg.controlCodes[7] = 9;
  cfg.digitalInput = 1;
  cfg.calibrationTime = 1234;
  debugLevel = 3;
  EXPECT_FALSE(ReadSettings(cfg));
  EXPECT_TRUE(SameRecord(cfg, Configuration{}));
  EXPECT_EQ(cfg.digitalInput, 1u);
  EXPECT_EQ(cfg.calibrationTime, 1234u);
  EXPECT_EQ(debugLevel, 3);
}

TEST_F(SettingsFileTest, FileThatCannotBeReadIsTreatedAsMissing) {
  std::filesystem::create_directory(kSettingsFileName);
  Configuration cfg;
  cfg.adcAddress = 1;
  EXPECT_FALSE(ReadSettings(cfg));
  EXPECT_TRUE(SameRecord(cfg, Configuration{}));
}

TEST_F(SettingsFileTest, DefaultsAreWrittenLineByLine) {
  ASSERT_TRUE(WriteSettings(Configuration{}));
  EXPECT_EQ(FileText(), Join(DefaultLines()));
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{kSettingsFileName});
}

TEST_F(SettingsFileTest, RoundTripKeepsTheRecord) {
  Configuration varied;
  varied.adcAddress = 123;  // not valid, but a save keeps what was typed
  varied.scanRate = 12.3456789;
  varied.averaging = 64;
  varied.interChannelDelay = 0;
  varied.pointsPerScan = 32;
  varied.scansPerRun = 4000000000u;
  varied.polarity = 0;
  varied.channelCode = 255;
  for (size_t i = 0; i < varied.controlCodes.size(); ++i) varied.controlCodes[i] = i % 32;
  varied.controlCodes[0] = 4294967295u;
  varied.controlCodes[kCompletedScansEntry] = 100000;
  struct Case {
    Configuration cfg;
    uint8_t level;
  };
  for (const Case& c : {Case{Configuration{}, 0}, Case{varied, 0}, Case{varied, 200}}) {
    debugLevel = c.level;
    ASSERT_TRUE(WriteSettings(c.cfg));
    debugLevel = 0;
    bool opened = false;
    Configuration back = Read(&opened);
    EXPECT_TRUE(opened);
    Configuration expected = c.cfg;
    expected.scanRate = std::round(c.cfg.scanRate * 1e6) / 1e6;  // six decimals
    EXPECT_TRUE(SameRecord(back, expected)) << FileText();
    EXPECT_EQ(debugLevel, c.level);
  }
}

TEST_F(SettingsFileTest, FortyTwoLinesAreReadWithoutADebugLevel) {
  std::vector<std::string> lines = DefaultLines();
  lines.resize(42);
  lines[0] = "552";
  lines[41] = "7";  // entry 33, the last line of the file
  WriteFile(Join(lines));
  bool opened = false;
  Configuration cfg = Read(&opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(cfg.adcAddress, 552u);
  EXPECT_EQ(cfg.controlCodes[kCompletedScansEntry], 7u);
  EXPECT_EQ(debugLevel, 0);
  EXPECT_EQ(NoticesDue(), 0u);
}

TEST_F(SettingsFileTest, OnlyALowerCaseXFirstOnItsLineEnablesTheDebugLine) {
  struct Case {
    const char* marker;
    uint8_t level;
  };
  for (const Case& c :
       {Case{"x", 5}, Case{"xyz", 5}, Case{"x\r", 5}, Case{"X", 0}, Case{" x", 0}, Case{"", 0}, Case{"5", 0}}) {
    debugLevel = 0;
    std::vector<std::string> lines = DefaultLines();
    lines[42] = c.marker;
    lines[43] = "5";
    WriteFile(Join(lines));
    const size_t before = NoticesDue();
    Read();
    EXPECT_EQ(debugLevel, c.level) << "marker '" << c.marker << "'";
    EXPECT_EQ(NoticesDue() - before, c.level != 0 ? 1u : 0u) << "marker '" << c.marker << "'";
  }
}

TEST_F(SettingsFileTest, DebugLevelKeepsItsLowEightBitsAndSurvivesASave) {
  struct Case {
    const char* line;
    uint8_t level;
  };
  for (const Case& c : {Case{"256", 0}, Case{"-1", 255}, Case{"300", 44}, Case{"0", 0}, Case{"abc", 0}}) {
    debugLevel = 0;
    std::vector<std::string> lines = DefaultLines();
    lines[43] = c.line;
    WriteFile(Join(lines));
    const size_t before = NoticesDue();
    Configuration cfg = Read();
    EXPECT_EQ(debugLevel, c.level) << c.line;
    EXPECT_EQ(NoticesDue() - before, c.level != 0 ? 1u : 0u) << c.line;
    ASSERT_TRUE(WriteSettings(cfg));
    EXPECT_EQ(FileText().substr(FileText().rfind("x\n")), "x\n" + std::to_string(c.level) + "\n");
  }
}

// A file that cannot be read sets no debugging and asks for no notice, even
// when an earlier read had asked for one.
TEST_F(SettingsFileTest, NoNoticeIsDueWithoutAFile) {
  Configuration cfg;
  bool noticeDue = true;
  EXPECT_FALSE(ReadSettings(cfg, noticeDue));
  EXPECT_FALSE(noticeDue);
}

TEST_F(SettingsFileTest, ChannelByteKeepsItsLowEightBits) {
  std::vector<std::string> lines = DefaultLines();
  lines[7] = "300";
  WriteFile(Join(lines));
  Configuration cfg = Read();
  EXPECT_EQ(cfg.channelCode, 44);
  ASSERT_TRUE(WriteSettings(cfg));
  EXPECT_EQ(FileText(), Join(lines).replace(Join(lines).find("\n300\n"), 5, "\n44\n"));
}

// Each case: the file line (1-based), its text, and what the record holds.
TEST_F(SettingsFileTest, ValuesTheModesMustNotMeetAreBroughtIntoRange) {
  struct Case {
    int line;
    const char* text;
    std::function<bool(const Configuration&)> holds;
    const char* what;
  };
  const std::vector<Case> cases = {
      {5, "0", [](const Configuration& c) { return c.pointsPerScan == 1; }, "points 0 -> 1"},
      {5, "33", [](const Configuration& c) { return c.pointsPerScan == 32; }, "points 33 -> 32"},
      {5, "32", [](const Configuration& c) { return c.pointsPerScan == 32; }, "points 32 kept"},
      {3, "0", [](const Configuration& c) { return c.averaging == 256; }, "averaging 0 -> 256"},
      {3, "257", [](const Configuration& c) { return c.averaging == 1; }, "averaging 257 -> 1"},
      {3, "256", [](const Configuration& c) { return c.averaging == 256; }, "averaging 256 kept"},
      {3, "3", [](const Configuration& c) { return c.averaging == 3; }, "averaging 3 kept"},
      {6, "0", [](const Configuration& c) { return c.scansPerRun == 1; }, "scans 0 -> 1"},
      {2, "0", [](const Configuration& c) { return c.scanRate == 1.0; }, "rate 0 -> 1"},
      {2, "-3.5", [](const Configuration& c) { return c.scanRate == 1.0; }, "rate -3.5 -> 1"},
      {2, "nan", [](const Configuration& c) { return c.scanRate == 1.0; }, "rate nan -> 1"},
      {2, "inf", [](const Configuration& c) { return c.scanRate == 1000.0; }, "rate inf -> 1000"},
      {2, "1e300", [](const Configuration& c) { return c.scanRate == 1000.0; }, "rate 1e300 -> 1000"},
      {2, "0.25", [](const Configuration& c) { return c.scanRate == 0.25; }, "rate 0.25 kept"},
      {10, "32", [](const Configuration& c) { return c.controlCodes[1] == 31; }, "code 1 32 -> 31"},
      {41, "99", [](const Configuration& c) { return c.controlCodes[32] == 31; }, "code 32 99 -> 31"},
      {9, "4294967295", [](const Configuration& c) { return c.controlCodes[0] == 4294967295u; }, "entry 0 kept"},
      {42, "5000", [](const Configuration& c) { return c.controlCodes[kCompletedScansEntry] == 5000; },
       "entry 33 kept"},
      {1, "1", [](const Configuration& c) { return c.adcAddress == 1; }, "address kept"},
      // The board sees only bit 7 of the range code: the rest would select
      // another input.
      {7, "77", [](const Configuration& c) { return c.polarity == 0; }, "polarity 77 -> 0"},
      {7, "1", [](const Configuration& c) { return c.polarity == 0; }, "polarity 1 -> 0"},
      {7, "129", [](const Configuration& c) { return c.polarity == 128; }, "polarity 129 -> 128"},
      {7, "4294967295", [](const Configuration& c) { return c.polarity == 128; }, "polarity 2^32-1 -> 128"},
      {7, "128", [](const Configuration& c) { return c.polarity == 128; }, "polarity 128 kept"},
      {7, "0", [](const Configuration& c) { return c.polarity == 0; }, "polarity 0 kept"},
      {4, "-1", [](const Configuration& c) { return c.interChannelDelay == 4294967295u; }, "delay wraps"},
      // Past 32 bits a number is its field's largest value, then the rules above.
      {5, "4294967296", [](const Configuration& c) { return c.pointsPerScan == 32; }, "points 2^32 -> 32"},
      {3, "4294967296", [](const Configuration& c) { return c.averaging == 1; }, "averaging 2^32 -> 1"},
      {10, "4294967299", [](const Configuration& c) { return c.controlCodes[1] == 31; }, "code 1 2^32+3 -> 31"},
      {6, "4294967296", [](const Configuration& c) { return c.scansPerRun == 4294967295u; },
       "scans 2^32 -> 2^32-1"},
      {8, "4294967296", [](const Configuration& c) { return c.channelCode == 255; }, "channel 2^32 -> 255"},
      {44, "4294967296", [](const Configuration&) { return debugLevel == 255; }, "debug level 2^32 -> 255"},
      {44, "-4294967296", [](const Configuration&) { return debugLevel == 0; }, "debug level -2^32 -> 0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = DefaultLines();
    lines[c.line - 1] = c.text;
    WriteFile(Join(lines));
    Configuration cfg = Read();
    EXPECT_TRUE(c.holds(cfg)) << c.what;
  }
}

TEST_F(SettingsFileTest, LinesWithoutANumberKeepTheFieldAndTrailingTextIsIgnored) {
  std::vector<std::string> lines = DefaultLines();
  lines[0] = "port";
  lines[2] = "  16 times";
  lines[1] = "12.5Hz";
  WriteFile(Join(lines));
  Configuration cfg;
  cfg.adcAddress = 600;
  ReadSettings(cfg);
  EXPECT_EQ(cfg.adcAddress, 600u);
  EXPECT_EQ(cfg.averaging, 16u);
  EXPECT_EQ(cfg.scanRate, 12.5);
}

TEST_F(SettingsFileTest, ShortFileGivesTheMissingFieldsTheirDefaults) {
  Configuration cfg;
  cfg.pointsPerScan = 7;
  cfg.polarity = 0;
  WriteFile("600\n250.5\n8\n");
  EXPECT_TRUE(ReadSettings(cfg));
  EXPECT_EQ(cfg.adcAddress, 600u);
  EXPECT_EQ(cfg.scanRate, 250.5);
  EXPECT_EQ(cfg.averaging, 8u);
  EXPECT_EQ(cfg.interChannelDelay, 568u);
  EXPECT_EQ(cfg.pointsPerScan, 1u);
  EXPECT_EQ(cfg.polarity, 128u);
  EXPECT_EQ(cfg.controlCodes, Configuration{}.controlCodes);
  EXPECT_EQ(debugLevel, 0);
}

TEST_F(SettingsFileTest, CrLfLinesReadAsLf) {
  std::vector<std::string> lines = DefaultLines();
  lines[0] = "552";
  lines[1] = "333.25";
  lines[7] = "17";
  lines[20] = "12";
  lines[43] = "9";
  WriteFile(Join(lines, "\r\n"));
  Configuration crlf = Read();
  const uint8_t crlfLevel = debugLevel;
  debugLevel = 0;
  WriteFile(Join(lines));
  Configuration lf = Read();
  EXPECT_TRUE(SameRecord(crlf, lf));
  EXPECT_EQ(crlf.adcAddress, 552u);
  EXPECT_EQ(crlf.controlCodes[12], 12u);
  EXPECT_EQ(crlfLevel, 9);
  EXPECT_EQ(debugLevel, 9);
}

// A line is read 79 characters at a time, as a typed line is: the rest of a
// longer line is read as the next line.
TEST_F(SettingsFileTest, LongLinesAreReadSeventyNineCharactersAtATime) {
  std::vector<std::string> lines = DefaultLines();
  lines[0] = std::string(79, '5') + "600";  // 82 characters: "600" becomes line 2
  WriteFile(Join(lines));
  Configuration cfg = Read();
  EXPECT_EQ(cfg.scanRate, 600.0);
  // The file's line 2, "1000.000000", is read for the averaging: 1000 is
  // above 256 and becomes 1; the file's line 3, "1", is the delay.
  EXPECT_EQ(cfg.averaging, 1u);
  EXPECT_EQ(cfg.interChannelDelay, 1u);
}

// Broken files: each is read without a crash into a record in range.
TEST_F(SettingsFileTest, BadFilesGiveARecordInRange) {
  std::mt19937 random(786);
  std::string garbage;
  for (int i = 0; i < 4000; ++i) garbage.push_back(static_cast<char>(random() & 0xFF));
  std::vector<std::string> huge(44, "99999999999999999999999999");
  std::vector<std::string> negative(44, "-5");
  std::vector<std::string> wide(44, std::string(1000, '7'));
  struct Case {
    const char* what;
    std::string contents;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"short", "560\n"},
      {"garbage", garbage},
      {"zeros", std::string(500, '\0')},
      {"huge", Join(huge)},
      {"negative", Join(negative)},
      {"1000-character lines", Join(wide)},
      {"no line end", "560"},
      {"CR only", Join(DefaultLines(), "\r")},
  };
  for (const Case& c : cases) {
    WriteFile(c.contents);
    bool opened = false;
    Configuration cfg = Read(&opened);
    EXPECT_TRUE(opened) << c.what;
    SCOPED_TRACE(c.what);
    ExpectInRange(cfg);
  }
}

TEST_F(SettingsFileTest, EmptyFileGivesTheDefaults) {
  WriteFile("");
  Configuration cfg;
  cfg.adcAddress = 600;
  EXPECT_TRUE(ReadSettings(cfg));
  EXPECT_TRUE(SameRecord(cfg, Configuration{}));
}

// The write is stopped by a file size limit part way: the old file must
// stay whole and no temporary file may be left behind.
TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileWhole) {
  Configuration old;
  old.adcAddress = 600;
  ASSERT_TRUE(WriteSettings(old));
  const std::string before = FileText();

  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 20;
  setrlimit(RLIMIT_FSIZE, &small);
  Configuration changed;
  changed.adcAddress = 544;
  const bool written = WriteSettings(changed);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{kSettingsFileName});
}

// A settings file kept elsewhere through a link is saved where it lies; the
// link stays.
TEST_F(SettingsFileTest, SaveThroughALinkReplacesTheFileItNames) {
  std::filesystem::create_directory("store");
  std::ofstream("store/kept.cfg") << "old\n";
  std::filesystem::create_symlink("store/kept.cfg", kSettingsFileName);
  Configuration changed;
  changed.adcAddress = 544;
  ASSERT_TRUE(WriteSettings(changed));
  EXPECT_TRUE(std::filesystem::is_symlink(kSettingsFileName));
  std::vector<std::string> expected = DefaultLines();
  expected[0] = "544";
  EXPECT_EQ(FileText(), Join(expected));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("store"), std::filesystem::directory_iterator()),
            1);
}

// A file its user may not write is kept as it is, as a save that opens the
// file for writing would find it. Root may write any file, so as root the
// save runs in a child that has become the unprivileged user nobody.
TEST_F(SettingsFileTest, ReadOnlyFileIsNotReplaced) {
  Configuration old;
  old.adcAddress = 600;
  ASSERT_TRUE(WriteSettings(old));
  const std::string before = FileText();
  std::filesystem::permissions(kSettingsFileName, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
  std::filesystem::permissions(work_.Dir(), std::filesystem::perms::all);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    Configuration changed;
    changed.adcAddress = 544;
    _exit(WriteSettings(changed) ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save reported success, 2: could not become nobody";
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{kSettingsFileName});
}

TEST_F(SettingsFileTest, SaveIntoAFolderItCannotReplaceFailsCleanly) {
  std::filesystem::create_directory(kSettingsFileName);
  std::filesystem::create_directory(std::string(kSettingsFileName) + "/inside");
  EXPECT_FALSE(WriteSettings(Configuration{}));
  EXPECT_TRUE(std::filesystem::is_directory(kSettingsFileName));
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{kSettingsFileName});
}

// The settings at exit save as every save does (the table in save_cases).
TEST(SettingsSave, KeepsWhatTheFileIsAndWhoOwnsIt) {
  ExpectEverySaveKeepsTheFile([] { return WriteSettings(Configuration{}); }, Join(DefaultLines()));
}

// Only a regular file of a sane size is read: a pipe would hold start-up in
// its open, a device would be read without end. Each is "unable to read".
TEST_F(SettingsFileTest, OnlyARegularFileOfASaneSizeIsRead) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a pipe nobody writes", [] { ASSERT_EQ(mkfifo(kSettingsFileName, 0644), 0); }},
      {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", kSettingsFileName); }},
      {"a file over 1 MiB", [this] { WriteFile(Join(DefaultLines()) + std::string(1 << 20, '\n')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(kSettingsFileName);
    c.make();
    const int status = RunInChild([] {
      Configuration cfg;
      cfg.adcAddress = 1;
      const bool read = ReadSettings(cfg);
      return !read && SameRecord(cfg, Configuration{}) ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: it was read, -1: it hung";
  }
  std::filesystem::remove(kSettingsFileName);
  WriteFile(Join(DefaultLines()) + std::string((1 << 20) - 200, '\n'));
  bool opened = false;
  Read(&opened);
  EXPECT_TRUE(opened) << "a file just under 1 MiB";
}

// A signal that ends the program during a save (here the file size limit,
// which strikes in the middle of the write) leaves the old file and no
// temporary one. The program's terminal handles the ending signals, so the
// save runs on a real terminal: a pseudo-terminal.
TEST_F(SettingsFileTest, ASignalDuringASaveLeavesNoTemporaryFile) {
  Configuration old;
  old.adcAddress = 600;
  ASSERT_TRUE(WriteSettings(old));
  const std::string before = FileText();

  winsize size = {};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    SetFatalSignalCleanup(RemoveUnfinishedSave);  // as the program does
    int columns = 0, rows = 0;
    if (OpenTerminal(columns, rows) != TerminalStatus::kOpened) _exit(2);
    struct rlimit small = {};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 20;
    setrlimit(RLIMIT_FSIZE, &small);
    Configuration changed;
    changed.adcAddress = 544;
    WriteSettings(changed);
    _exit(3);  // the save outlived its signal
  }
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 1000 && !ended; ++waited) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (ended) break;
    pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 10) > 0) {
      char drained[4096];
      if (read(master, drained, sizeof drained) <= 0) usleep(10000);
    }
  }
  close(master);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  ASSERT_TRUE(ended) << "the save hung";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << " (2: no terminal, 3: no signal)";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{kSettingsFileName});
}

}  // namespace
