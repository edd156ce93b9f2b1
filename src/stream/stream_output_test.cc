// The rules of a streamed run's output: no file replaced unless asked, none
// touched before the first scan, a file made for a run that never began taken
// away again (and only that file), standard output by name kept as the shell
// opened it, and a reader that never reads given up on when the caller says.
#include "stream/stream_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stream/testing/small_pipe.h"
#include "support/temp_folder.h"

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool WriteAll(StreamOutput& out, const std::string& text) {
  size_t written = 0;
  return WriteStreamOutput(out, text.data(), text.size(), nullptr, written) && written == text.size();
}

TEST(StreamOutput, ANewFileIsMadeInOneStepAndAnExistingOneRefusedWithoutForce) {
  ScopedTempFolder folder;
  const std::string path = folder.Path("run.csv");
  StreamOutput out;
  int error = 0;
  ASSERT_EQ(OpenStreamOutput(path.c_str(), false, out, error), OpenResult::kOpened);
  EXPECT_TRUE(out.created);
  EXPECT_TRUE(out.regular);
  EXPECT_FALSE(out.mayStall);
  ASSERT_TRUE(BeginStreamOutput(out));
  ASSERT_TRUE(WriteAll(out, "1,2\n"));
  EXPECT_TRUE(SyncStreamOutput(out));
  EXPECT_TRUE(CloseStreamOutput(out));
  EXPECT_EQ(ScopedTempFolder::Contents(path), "1,2\n");

  StreamOutput again;
  EXPECT_EQ(OpenStreamOutput(path.c_str(), false, again, error), OpenResult::kExists);
  EXPECT_EQ(ScopedTempFolder::Contents(path), "1,2\n");
}

// With force the old file is opened as it is and stays whole until the first
// scan is ready; a run that ends before then leaves it exactly as it was.
TEST(StreamOutput, WithForceAnExistingFileIsUntouchedUntilTheFirstScan) {
  ScopedTempFolder folder;
  const std::string path = folder.Path("run.csv");
  WriteText(path, "the old run\n");
  for (bool begin : {false, true}) {
    StreamOutput out;
    int error = 0;
    ASSERT_EQ(OpenStreamOutput(path.c_str(), true, out, error), OpenResult::kOpened);
    EXPECT_FALSE(out.created);
    EXPECT_EQ(ScopedTempFolder::Contents(path), "the old run\n");
    if (begin) {
      ASSERT_TRUE(BeginStreamOutput(out));
      ASSERT_TRUE(WriteAll(out, "new\n"));
    }
    EXPECT_TRUE(CloseStreamOutput(out));
    EXPECT_EQ(ScopedTempFolder::Contents(path), begin ? "new\n" : "the old run\n");
  }
}

TEST(StreamOutput, AFileMadeForARunThatNeverBeganIsRemovedButNoOtherFile) {
  ScopedTempFolder folder;
  const std::string path = folder.Path("run.csv");
  StreamOutput out;
  int error = 0;
  ASSERT_EQ(OpenStreamOutput(path.c_str(), false, out, error), OpenResult::kOpened);
  EXPECT_TRUE(CloseStreamOutput(out));
  EXPECT_FALSE(std::filesystem::exists(path));

  // Another program put a file of its own at the name meanwhile.
  ASSERT_EQ(OpenStreamOutput(path.c_str(), false, out, error), OpenResult::kOpened);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  WriteText(path, "theirs\n");
  EXPECT_TRUE(CloseStreamOutput(out));
  EXPECT_EQ(ScopedTempFolder::Contents(path), "theirs\n");
}

// A symbolic link to nothing is an existing name: refused without --force;
// with it, the file made through the link is this run's, and is taken away
// (not the link) when the run never begins.
TEST(StreamOutput, AFileMadeThroughALinkToNothingIsTakenAwayWhenTheRunNeverBegins) {
  ScopedTempFolder folder;
  const std::string link = folder.Path("run.csv");
  const std::string target = folder.Path("target.csv");
  ASSERT_EQ(::symlink("target.csv", link.c_str()), 0);
  StreamOutput out;
  int error = 0;
  EXPECT_EQ(OpenStreamOutput(link.c_str(), false, out, error), OpenResult::kExists);
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_EQ(OpenStreamOutput(link.c_str(), true, out, error), OpenResult::kOpened);
  EXPECT_TRUE(out.created);
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_TRUE(CloseStreamOutput(out));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Another process's run holds the file: a second is refused before it
// touches it, told which process writes it; once that run has closed it,
// the file may be written again.
TEST(StreamOutput, AFileAnotherRunWritesIsRefusedNamingItsProcess) {
  ScopedTempFolder folder;
  const std::string path = folder.Path("run.csv");
  StreamOutput first;
  int error = 0;
  ASSERT_EQ(OpenStreamOutput(path.c_str(), false, first, error), OpenResult::kOpened);
  ASSERT_TRUE(BeginStreamOutput(first));
  ASSERT_TRUE(WriteAll(first, "first\n"));
  // fcntl locks belong to a process: the second run is a child.
  const auto secondRun = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      StreamOutput second;
      int error = 0;
      const OpenResult result = OpenStreamOutput(path.c_str(), true, second, error);
      if (result == OpenResult::kOpened) {
        const bool wrote = BeginStreamOutput(second) && WriteAll(second, "second\n") && CloseStreamOutput(second);
        ::_exit(wrote ? 0 : 3);
      }
      ::_exit(result == OpenResult::kInUse && second.lockHolder == ::getppid() ? 1 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(secondRun(), 1);
  EXPECT_EQ(ScopedTempFolder::Contents(path), "first\n");
  EXPECT_TRUE(CloseStreamOutput(first));
  EXPECT_EQ(secondRun(), 0);
  EXPECT_EQ(ScopedTempFolder::Contents(path), "second\n");
}

std::vector<std::string>* syncedFolders = nullptr;
int CountFolderSync(int fd) {
  char path[64], name[4096];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(path, name, sizeof name);
  syncedFolders->push_back(std::string(name, length > 0 ? static_cast<size_t>(length) : 0));
  return 0;
}

// A file the run made has its folder synced once, at its first scan, so
// that its name survives a power cut with its rows; a file that was there
// already has its name on the disk.
TEST(StreamOutput, TheFolderOfAMadeFileIsSyncedOnceAtTheFirstScan) {
  ScopedTempFolder folder;
  std::vector<std::string> synced;
  syncedFolders = &synced;
  for (bool made : {true, false}) {
    SCOPED_TRACE(made ? "made" : "there before");
    synced.clear();
    StreamOutput out;
    int error = 0;
    ASSERT_EQ(OpenStreamOutput(folder.Path("run.csv").c_str(), !made, out, error), OpenResult::kOpened);
    out.syncFolder = CountFolderSync;
    EXPECT_TRUE(synced.empty());
    ASSERT_TRUE(BeginStreamOutput(out));
    ASSERT_TRUE(WriteAll(out, "1\n"));
    ASSERT_TRUE(SyncStreamOutput(out));
    EXPECT_TRUE(CloseStreamOutput(out));
    EXPECT_EQ(synced, made ? std::vector<std::string>{std::filesystem::canonical(folder.Dir()).string()}
                           : std::vector<std::string>{});
  }
  syncedFolders = nullptr;
}

TEST(StreamOutput, WhatCannotBeOpenedSaysWhy) {
  ScopedTempFolder folder;
  StreamOutput out;
  int error = 0;
  EXPECT_EQ(OpenStreamOutput(folder.Path("nowhere/run.csv").c_str(), true, out, error), OpenResult::kFailed);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(OpenStreamOutput(folder.Dir().c_str(), true, out, error), OpenResult::kFailed);
  EXPECT_EQ(error, EISDIR);
  // A pipe nobody reads is refused at once, not waited on.
  const std::string fifo = folder.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenStreamOutput(fifo.c_str(), false, out, error), OpenResult::kFailed);
  EXPECT_EQ(error, ENXIO);
}

// "-" and a name that is the program's own standard output both write to
// file descriptor 1 itself: a shell's >> keeps what the file held.
TEST(StreamOutput, StandardOutputByNameIsStandardOutputItself) {
  ScopedTempFolder folder;
  const std::string path = folder.Path("app.txt");
  WriteText(path, "earlier\n");
  for (const std::string name : {"-", "/dev/stdout", path.c_str()}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int appended = ::open(path.c_str(), O_WRONLY | O_APPEND);
      ::dup2(appended, STDOUT_FILENO);
      StreamOutput out;
      int error = 0;
      const bool ok = OpenStreamOutput(name.c_str(), true, out, error) == OpenResult::kOpened &&
                      out.standardOutput && out.fd == STDOUT_FILENO && BeginStreamOutput(out) &&
                      WriteAll(out, name + "\n") && CloseStreamOutput(out);
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
  }
  EXPECT_EQ(ScopedTempFolder::Contents(path), "earlier\n-\n/dev/stdout\n" + path + "\n");
  EXPECT_FALSE(std::filesystem::exists("-"));
}

// A pipe that is never read takes what it has room for; the write then asks
// the caller's patience and gives up when it says so, telling how much went.
TEST(StreamOutput, APipeNobodyReadsIsGivenUpWhenThePatienceEnds) {
  SmallPipe pipe;
  ASSERT_TRUE(pipe.Open());
  int* fds = pipe.fds;
  StreamOutput& out = pipe.out;
  const std::string text(20000, 'x');
  size_t written = 0;
  uint64_t longest = 0;
  const bool ok = WriteStreamOutput(
      out, text.data(), text.size(),
      [&](uint64_t stalledMs) {
        longest = stalledMs;
        return stalledMs >= 300;
      },
      written);
  EXPECT_FALSE(ok);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(written, 4096u);
  EXPECT_GE(longest, 300u);
  // A reader gone is a write that fails at once with EPIPE (SIGPIPE held off).
  ::close(fds[0]);
  ::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(WriteStreamOutput(out, text.data(), 10, nullptr, written));
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

}  // namespace
