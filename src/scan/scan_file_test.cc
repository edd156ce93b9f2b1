#include "scan/scan_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/testing/save_cases.h"
#include "measure/scan_text.h"
#include "support/temp_folder.h"

namespace {

class ScanFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  std::set<std::string> Names() const { return folder_.Names(); }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  static std::string Contents(const std::string& path) { return ScopedTempFolder::Contents(path); }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  ScopedTempFolder folder_{"scan_test"};
};

// The same lines through the C library's own formats.
std::string PrintfLines(const std::vector<uint32_t>& codes, uint32_t points, uint32_t scans, uint32_t polarity) {
  std::string text;
  char piece[64];
  for (uint32_t s = 0; s < scans; ++s) {
    std::snprintf(piece, sizeof piece, "%-5ld ", static_cast<long>(s) + 1);
    text += piece;
    for (uint32_t p = 0; p < points; ++p) {
      std::snprintf(piece, sizeof piece, " %8.3lf", ScanMillivolts(codes[s * points + p], polarity));
      text += piece;
    }
    text += "\n";
  }
  return text;
}

TEST_F(ScanFileTest, WritesEveryCompletedScanAndNothingElse) {
  // Enough scans to cross the writer's block boundary several times.
  const uint32_t points = 3, held = 20000, completed = 19999;
  std::vector<uint32_t> codes(points * held);
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint32_t>(i * 2654435761u % 1048576);
  ASSERT_EQ(WriteScanFile(Path("run.txt").c_str(), {codes.data(), points, completed, 128}),
            ScanFileStatus::kSaved);
  EXPECT_EQ(Contents(Path("run.txt")), PrintfLines(codes, points, completed, 128));
  EXPECT_EQ(Names(), std::set<std::string>{"run.txt"});  // no temporary left behind
}

TEST_F(ScanFileTest, NoCompletedScansGivesAnEmptyFile) {
  ASSERT_EQ(WriteScanFile(Path("empty").c_str(), {nullptr, 4, 0, 0}), ScanFileStatus::kSaved);
  EXPECT_EQ(Names(), std::set<std::string>{"empty"});
  EXPECT_EQ(Contents(Path("empty")), "");
}

TEST_F(ScanFileTest, ReplacesAnOldFileKeepingItsMode) {
  Put(Path("old.txt"), std::string(100000, 'x'));
  ASSERT_EQ(::chmod(Path("old.txt").c_str(), 0640), 0);
  const std::vector<uint32_t> codes{0, 1048575};
  ASSERT_EQ(WriteScanFile(Path("old.txt").c_str(), {codes.data(), 2, 1, 0}), ScanFileStatus::kSaved);
  EXPECT_EQ(Contents(Path("old.txt")), "1         0.000 4999.996\n");
  struct stat st;
  ASSERT_EQ(::stat(Path("old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::set<std::string>{"old.txt"});
}

TEST_F(ScanFileTest, NewFileGetsTheUsualMode) {
  const mode_t old = ::umask(022);
  const std::vector<uint32_t> codes{5};
  EXPECT_EQ(WriteScanFile(Path("new").c_str(), {codes.data(), 1, 1, 0}), ScanFileStatus::kSaved);
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat(Path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(ScanFileTest, WhatCannotBeOpenedIsRefusedAndNothingIsTouched) {
  Put(Path("keep"), "kept\n");
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
  const std::vector<uint32_t> codes{1};
  const ScanData data{codes.data(), 1, 1, 0};
  for (const std::string& path :
       {Path("missing/x.txt"), Path("keep/x.txt"), Path("folder"), Path("folder/"), Path("")}) {
    EXPECT_EQ(WriteScanFile(path.c_str(), data), ScanFileStatus::kCannotOpen) << path;
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"folder", "keep"}));
  EXPECT_EQ(Contents(Path("keep")), "kept\n");
}

// A name that is a link or a special file is opened as fopen would open it:
// the data go through the link or into the pipe, and neither is replaced by
// a regular file. A pipe that nobody reads cannot be opened (no hang).
TEST_F(ScanFileTest, ALinkOrAPipeIsWrittenThroughNotReplaced) {
  const std::vector<uint32_t> codes{0, 1048575};
  const ScanData data{codes.data(), 2, 1, 0};
  const std::string line = "1         0.000 4999.996\n";
  Put(Path("real.txt"), "old\n");
  ASSERT_EQ(::symlink("real.txt", Path("link.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);

  EXPECT_EQ(WriteScanFile(Path("link.txt").c_str(), data), ScanFileStatus::kSaved);
  EXPECT_EQ(Contents(Path("real.txt")), line);
  EXPECT_EQ(WriteScanFile(Path("pipe").c_str(), data), ScanFileStatus::kCannotOpen);
  const int reader = ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(WriteScanFile(Path("pipe").c_str(), data), ScanFileStatus::kSaved);
  char piped[64] = {};
  EXPECT_EQ(::read(reader, piped, sizeof piped - 1), static_cast<ssize_t>(line.size()));
  ::close(reader);
  EXPECT_EQ(std::string(piped), line);

  struct stat st;
  ASSERT_EQ(::lstat(Path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(Path("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Names(), (std::set<std::string>{"link.txt", "pipe", "real.txt"}));
}

// Root may write anywhere, so the permission cases run in a child process
// that gives up root first (as the unprivileged user nobody).
TEST_F(ScanFileTest, NoWritePermissionIsRefused) {
  ASSERT_EQ(::mkdir(Path("locked").c_str(), 0555), 0);
  Put(Path("readonly"), "old\n");
  ASSERT_EQ(::chmod(Path("readonly").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder_.Dir().c_str(), 0777), 0);  // the folder is open to all: only the file is locked
  const std::vector<uint32_t> codes{1};
  const ScanData data{codes.data(), 1, 1, 0};
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        const bool refused = WriteScanFile(Path("locked/x.txt").c_str(), data) == ScanFileStatus::kCannotOpen &&
                             WriteScanFile(Path("readonly").c_str(), data) == ScanFileStatus::kCannotOpen;
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Names(), (std::set<std::string>{"locked", "readonly"}));
  EXPECT_EQ(Contents(Path("readonly")), "old\n");
}

TEST(WriteScanLines, AWriteErrorIsReported) {
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  std::vector<uint32_t> codes(8 * 100000, 524288);
  EXPECT_FALSE(WriteScanLines(fd, {codes.data(), 8, 100000, 128}));
  ::close(fd);
}

// The export saves as every save does (the table in save_cases).
TEST(ScanFileSave, KeepsWhatTheFileIsAndWhoOwnsIt) {
  static const std::vector<uint32_t> codes{0, 1048575};
  ExpectEverySaveKeepsTheFile(
      [] {
        return WriteScanFile(kSavedName, {codes.data(), 2, 1, 0}) == ScanFileStatus::kSaved;
      },
      "1         0.000 4999.996\n");
}

// An export killed with SIGKILL part way (no handler can clean up after
// that) leaves the old file as it was, or no file, and never a temporary
// one: while it is written, the save's file has no name in the folder.
TEST_F(ScanFileTest, AnExportKilledPartWayLeavesNoTemporaryFile) {
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
    std::filesystem::remove(Path("run.txt"));
    if (replacing) Put(Path("run.txt"), "old\n");
    const std::set<std::string> before = Names();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PendingScanFile file;
      if (OpenScanFile(Path("run.txt").c_str(), file) != ScanFileStatus::kSaved) ::_exit(2);
      const std::vector<uint32_t> codes(8 * 1000, 524288);
      if (!WriteScanLines(file.fd, {codes.data(), 8, 1000, 128})) ::_exit(3);
      const char done = 1;
      if (::write(ready[1], &done, 1) != 1) ::_exit(4);
      for (;;) ::pause();  // half way through a long export
    }
    ::close(ready[1]);
    char done = 0;
    const bool underWay = ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    if (underWay) {
      EXPECT_EQ(Names(), before) << "while the export is written";
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(underWay) << "the export did not start: " << status;
    EXPECT_EQ(Names(), before);
    if (replacing) {
      EXPECT_EQ(Contents(Path("run.txt")), "old\n");
    }
  }
}

// More than a pipe holds, so the writer must wait for its reader.
std::vector<uint32_t> ManyScans() { return std::vector<uint32_t>(8 * 20000, 524288); }

// A reader that goes away while the export waits on it: the save fails and
// the program lives on (a SIGPIPE would end it).
TEST_F(ScanFileTest, APipeWhoseReaderGoesAwayIsAFailedWrite) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);
  const std::vector<uint32_t> codes = ManyScans();
  const int status = RunInChild([&] {
    const int reader = ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    PendingScanFile file;
    if (reader < 0 || OpenScanFile(Path("pipe").c_str(), file) != ScanFileStatus::kSaved) return 2;
    ::close(reader);
    return FinishScanFile(file, {codes.data(), 8, 20000, 128}) == ScanFileStatus::kWriteFailed ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "1: reported saved, 2: could not open, 256: killed by a signal, -1: hung";
  EXPECT_EQ(Names(), std::set<std::string>{"pipe"});
}

// A reader that holds the pipe open and never reads fails the save once the
// pipe has taken nothing for a while, instead of holding the program.
TEST_F(ScanFileTest, APipeThatIsNeverReadIsAFailedWrite) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);
  const int reader = ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::vector<uint32_t> codes = ManyScans();
  const int status = RunInChild(
      [&] {
        return WriteScanFile(Path("pipe").c_str(), {codes.data(), 8, 20000, 128}) == ScanFileStatus::kWriteFailed
                   ? 0
                   : 1;
      },
      30);
  ::close(reader);
  EXPECT_EQ(status, 0) << "1: reported saved, 256: killed by a signal, -1: hung";
}

}  // namespace
