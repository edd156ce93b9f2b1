// The board's lock in folders of the test's own: one holder at a time, the
// refusal naming the holder, the file gone at release, the second folder
// when the first takes no file, and a planted link never followed.
#include "board/board_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

const BoardLockScope kPerAddress{};
const BoardLockScope kFolderA{true, 2049, 1234567};
const BoardLockScope kFolderB{true, 2049, 7654321};

std::string ProcessText() { return "(process " + std::to_string(::getpid()) + ")"; }

TEST(BoardLockName, PerAddressOrPerAddressAndFolder) {
  EXPECT_EQ(BoardLockFileName(560, kPerAddress), "adc786-560.lock");
  EXPECT_EQ(BoardLockFileName(624, kPerAddress), "adc786-624.lock");
  EXPECT_EQ(BoardLockFileName(560, kFolderA), "adc786-sim-2049-1234567-560.lock");
}

TEST(BoardLockFolders, RunLockFirstThenTheUsersRuntimeFolder) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = old != nullptr ? old : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(BoardLockFolders(), (std::vector<std::string>{"/run/lock", "/run/user/1000"}));
  ::setenv("XDG_RUNTIME_DIR", "relative/folder", 1);
  EXPECT_EQ(BoardLockFolders(), std::vector<std::string>{"/run/lock"});
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(BoardLockFolders(), std::vector<std::string>{"/run/lock"});
  if (old != nullptr) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

class BoardLockTest : public ::testing::Test {
 protected:
  std::vector<std::string> Folders() const { return {folder_.Dir()}; }
  ScopedTempFolder folder_{"adc786-lock"};
};

TEST_F(BoardLockTest, ASecondHolderIsRefusedNamingTheFirst) {
  BoardLock first, second;
  std::string why;
  ASSERT_EQ(first.TakeIn(Folders(), kPerAddress, 560, "adc786 scan", why), BoardLockStatus::kTaken) << why;
  EXPECT_TRUE(first.Holds(560));
  EXPECT_EQ(first.Path(), folder_.Path("adc786-560.lock"));
  EXPECT_EQ(ScopedTempFolder::Contents(first.Path()), std::to_string(::getpid()) + " adc786 scan\n");

  EXPECT_EQ(second.TakeIn(Folders(), kPerAddress, 560, "adc786 read", why), BoardLockStatus::kInUse);
  EXPECT_EQ(why, "in use by adc786 scan " + ProcessText());
  EXPECT_FALSE(second.Holds(560));
  // Another address, or the same address in another folder, is another board.
  EXPECT_EQ(second.TakeIn(Folders(), kPerAddress, 568, "adc786 read", why), BoardLockStatus::kTaken) << why;
  BoardLock third, fourth;
  EXPECT_EQ(third.TakeIn(Folders(), kFolderA, 560, "adc786", why), BoardLockStatus::kTaken) << why;
  EXPECT_EQ(fourth.TakeIn(Folders(), kFolderB, 560, "adc786", why), BoardLockStatus::kTaken) << why;
  EXPECT_EQ(BoardLock().TakeIn(Folders(), kFolderA, 560, "adc786 probe", why), BoardLockStatus::kInUse);
  EXPECT_EQ(why, "in use by adc786 " + ProcessText());
}

TEST_F(BoardLockTest, ReleaseRemovesTheFileAndLetsTheNextOneIn) {
  std::string why;
  BoardLock first;
  ASSERT_EQ(first.TakeIn(Folders(), kPerAddress, 560, "adc786", why), BoardLockStatus::kTaken);
  first.Release();
  EXPECT_FALSE(first.Holds(560));
  EXPECT_TRUE(folder_.Names().empty());
  BoardLock second;
  EXPECT_EQ(second.TakeIn(Folders(), kPerAddress, 560, "adc786 read", why), BoardLockStatus::kTaken) << why;
  {
    BoardLock moved = std::move(second);
    EXPECT_TRUE(moved.Holds(560));
    EXPECT_FALSE(second.Holds(560));  // NOLINT(bugprone-use-after-move): what a move leaves is the point
  }
  // The moved-to lock went out of scope: the board is free again.
  EXPECT_EQ(first.TakeIn(Folders(), kPerAddress, 560, "adc786", why), BoardLockStatus::kTaken) << why;
}

TEST_F(BoardLockTest, TakingAnotherAddressLetsGoOfTheFirst) {
  std::string why;
  BoardLock lock;
  ASSERT_EQ(lock.TakeIn(Folders(), kPerAddress, 560, "adc786", why), BoardLockStatus::kTaken);
  ASSERT_EQ(lock.TakeIn(Folders(), kPerAddress, 568, "adc786", why), BoardLockStatus::kTaken);
  EXPECT_TRUE(lock.Holds(568));
  EXPECT_FALSE(lock.Holds(560));
  EXPECT_EQ(BoardLock().TakeIn(Folders(), kPerAddress, 560, "adc786 read", why), BoardLockStatus::kTaken) << why;
}

// On the way out through a signal, the files of the locks held go too.
TEST_F(BoardLockTest, TheFilesOfTheLocksHeldCanBeRemovedOnTheWayOut) {
  std::string why;
  BoardLock first, second;
  ASSERT_EQ(first.TakeIn(Folders(), kPerAddress, 560, "adc786", why), BoardLockStatus::kTaken);
  ASSERT_EQ(second.TakeIn(Folders(), kPerAddress, 568, "adc786", why), BoardLockStatus::kTaken);
  BoardLock released;
  ASSERT_EQ(released.TakeIn(Folders(), kPerAddress, 576, "adc786", why), BoardLockStatus::kTaken);
  released.Release();
  // Another program's file at a released lock's name is not touched.
  std::ofstream(folder_.Path("adc786-576.lock")) << "1 another\n";
  RemoveHeldLockFiles();
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"adc786-576.lock"});
  first.Release();
  second.Release();
}

// A file left by a program killed with -9 holds its old line, but no lock:
// the next program takes it and writes its own.
TEST_F(BoardLockTest, AFileLeftBehindIsTakenAndItsLineReplaced) {
  std::ofstream(folder_.Path("adc786-560.lock")) << "999999999 adc786 scan with a long old line\n";
  std::string why;
  BoardLock lock;
  ASSERT_EQ(lock.TakeIn(Folders(), kPerAddress, 560, "adc786", why), BoardLockStatus::kTaken) << why;
  EXPECT_EQ(ScopedTempFolder::Contents(lock.Path()), std::to_string(::getpid()) + " adc786\n");
}

// A line that names no live process names no one.
TEST_F(BoardLockTest, AHolderLineOfAProcessThatIsGoneNamesNoOne) {
  std::string why;
  BoardLock lock;
  ASSERT_EQ(lock.TakeIn(Folders(), kPerAddress, 560, "adc786", why), BoardLockStatus::kTaken);
  for (const char* line : {"999999999 adc786 ghost\n", "garbage\n", "\n"}) {
    std::ofstream(lock.Path(), std::ios::trunc) << line;
    EXPECT_EQ(BoardLock().TakeIn(Folders(), kPerAddress, 560, "adc786 read", why), BoardLockStatus::kInUse);
    EXPECT_EQ(why, "in use by another program") << line;
  }
}

TEST_F(BoardLockTest, AFolderThatTakesNoFileGivesWayToTheNext) {
  std::string why;
  BoardLock lock;
  const std::vector<std::string> folders{folder_.Path("missing"), folder_.Dir()};
  ASSERT_EQ(lock.TakeIn(folders, kPerAddress, 560, "adc786", why), BoardLockStatus::kTaken) << why;
  EXPECT_EQ(lock.Path(), folder_.Path("adc786-560.lock"));

  BoardLock none;
  EXPECT_EQ(none.TakeIn({folder_.Path("missing"), folder_.Path("gone")}, kPerAddress, 560, "adc786", why),
            BoardLockStatus::kNoLockFolder);
  EXPECT_NE(why.find(folder_.Path("missing") + ": No such file or directory"), std::string::npos) << why;
  EXPECT_NE(why.find(folder_.Path("gone") + ": No such file or directory"), std::string::npos) << why;
}

// A link planted at the lock's name is not followed, and is no reason to
// take a lock elsewhere that would shut no one out.
TEST_F(BoardLockTest, APlantedLinkIsNeitherFollowedNorPassedBy) {
  ScopedTempFolder other{"adc786-lock-other"};
  std::filesystem::create_symlink(other.Path("target"), folder_.Path("adc786-560.lock"));
  std::string why;
  BoardLock lock;
  EXPECT_EQ(lock.TakeIn({folder_.Dir(), other.Dir()}, kPerAddress, 560, "adc786", why),
            BoardLockStatus::kNoLockFolder);
  EXPECT_NE(why.find(folder_.Path("adc786-560.lock")), std::string::npos) << why;
  EXPECT_FALSE(std::filesystem::exists(other.Path("target")));
  EXPECT_FALSE(std::filesystem::exists(other.Path("adc786-560.lock")));
}

}  // namespace
