// Root may write anywhere, so the cases of a user who may not write the
// folder run as nobody; the cases that need root (another user's file, a
// device node) are left out when the tests do not run as root.
#include "files/testing/save_cases.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kOldText = "old settings\n";

std::string Contents(const std::string& path) { return ScopedTempFolder::Contents(path); }

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct stat Lstat(const std::string& path) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What a case's folder looked like before the save that the check needs.
struct Before {
  ino_t inode = 0;
  int reader = -1;  // the read end of a pipe the save writes into
};

struct SaveCase {
  const char* what;
  bool asNobody;   // the save runs as the unprivileged user (as root: nobody)
  bool needsRoot;  // left out when the tests do not run as root
  std::function<void(const std::string& folder, Before& before)> setUp;
  bool saved;      // what the save must answer
  std::function<void(const std::string& folder, const Before& before, const std::string& newText)> check;
};

const std::vector<SaveCase>& Cases() {
  const bool root = ::geteuid() == 0;
  static const std::vector<SaveCase> cases = {
      {"a writable file in a folder its user may not write is written in place", true, false,
       [root](const std::string& folder, Before& before) {
         const std::string file = folder + "/" + kSavedName;
         Put(file, kOldText);
         ::chmod(file.c_str(), 0644);
         if (root) {
           ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
           ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);  // root's folder: nobody may not add a file
         } else {
           ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
         }
         before.inode = Lstat(file).st_ino;
       },
       true,
       [](const std::string& folder, const Before& before, const std::string& newText) {
         const std::string file = folder + "/" + kSavedName;
         EXPECT_EQ(Contents(file), newText);
         EXPECT_EQ(Lstat(file).st_ino, before.inode);
         EXPECT_EQ(Names(folder), std::set<std::string>{kSavedName});
       }},
      {"a file saved by root keeps its owner, group and mode", false, true,
       [](const std::string& folder, Before&) {
         const std::string file = folder + "/" + kSavedName;
         Put(file, kOldText);
         ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
       },
       true,
       [](const std::string& folder, const Before&, const std::string& newText) {
         const std::string file = folder + "/" + kSavedName;
         EXPECT_EQ(Contents(file), newText);
         const struct stat st = Lstat(file);
         EXPECT_EQ(st.st_uid, kNobody);
         EXPECT_EQ(st.st_gid, kNobody);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_EQ(Names(folder), std::set<std::string>{kSavedName});
       }},
      {"a link to a file not yet made creates the file it names; the link stays", false, false,
       [](const std::string& folder, Before&) {
         ASSERT_TRUE(fs::create_directory(folder + "/store"));
         fs::create_symlink("store/kept.cfg", folder + "/" + kSavedName);
       },
       true,
       [](const std::string& folder, const Before&, const std::string& newText) {
         EXPECT_TRUE(S_ISLNK(Lstat(folder + "/" + kSavedName).st_mode));
         EXPECT_EQ(Contents(folder + "/store/kept.cfg"), newText);
         EXPECT_EQ(Names(folder + "/store"), std::set<std::string>{"kept.cfg"});
         EXPECT_EQ(Names(folder), (std::set<std::string>{kSavedName, "store"}));
       }},
      {"a file with a second hard link stays one file with it", false, false,
       [](const std::string& folder, Before& before) {
         const std::string file = folder + "/" + kSavedName;
         Put(file, kOldText);
         ASSERT_EQ(::link(file.c_str(), (folder + "/other.cfg").c_str()), 0);
         before.inode = Lstat(file).st_ino;
       },
       true,
       [](const std::string& folder, const Before& before, const std::string& newText) {
         EXPECT_EQ(Lstat(folder + "/" + kSavedName).st_ino, before.inode);
         EXPECT_EQ(Lstat(folder + "/other.cfg").st_ino, before.inode);
         EXPECT_EQ(Contents(folder + "/other.cfg"), newText);
         EXPECT_EQ(Names(folder), (std::set<std::string>{kSavedName, "other.cfg"}));
       }},
      // As root the device is one of the test's own, never the system's.
      {"a link to a device is written through, never replaced", false, false,
       [root](const std::string& folder, Before&) {
         std::string device = "/dev/null";
         if (root) {
           device = folder + "/null";
           ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         }
         fs::create_symlink(device, folder + "/" + kSavedName);
       },
       true,
       [root](const std::string& folder, const Before&, const std::string&) {
         EXPECT_TRUE(S_ISLNK(Lstat(folder + "/" + kSavedName).st_mode));
         EXPECT_TRUE(S_ISCHR(Lstat(root ? folder + "/null" : "/dev/null").st_mode));
         EXPECT_EQ(Names(folder), root ? (std::set<std::string>{kSavedName, "null"})
                                       : std::set<std::string>{kSavedName});
       }},
      {"a link to a pipe is written into the pipe, never replaced", false, false,
       [](const std::string& folder, Before& before) {
         ASSERT_EQ(::mkfifo((folder + "/pipe").c_str(), 0644), 0);
         before.reader = ::open((folder + "/pipe").c_str(), O_RDONLY | O_NONBLOCK);
         ASSERT_GE(before.reader, 0);
         fs::create_symlink("pipe", folder + "/" + kSavedName);
       },
       true,
       [](const std::string& folder, const Before& before, const std::string& newText) {
         std::string piped(newText.size() + 1, '\0');
         const ssize_t got = ::read(before.reader, piped.data(), piped.size());
         EXPECT_EQ(got, static_cast<ssize_t>(newText.size()));
         if (got > 0) {
           EXPECT_EQ(piped.substr(0, static_cast<size_t>(got)), newText);
         }
         EXPECT_TRUE(S_ISFIFO(Lstat(folder + "/pipe").st_mode));
         EXPECT_EQ(Names(folder), (std::set<std::string>{kSavedName, "pipe"}));
       }},
      {"a pipe nobody reads is refused at once and stays a pipe", false, false,
       [](const std::string& folder, Before&) {
         ASSERT_EQ(::mkfifo((folder + "/" + kSavedName).c_str(), 0644), 0);
       },
       false,
       [](const std::string& folder, const Before&, const std::string&) {
         EXPECT_TRUE(S_ISFIFO(Lstat(folder + "/" + kSavedName).st_mode));
         EXPECT_EQ(Names(folder), std::set<std::string>{kSavedName});
       }},
  };
  return cases;
}

}  // namespace

int RunInChild(const std::function<int()>& body, double timeoutSeconds) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(body());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 256;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ExpectEverySaveKeepsTheFile(const std::function<bool()>& save, const std::string& newText) {
  const bool root = ::geteuid() == 0;
  for (const SaveCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    const ScopedTempFolder scoped("save-case");
    ASSERT_TRUE(scoped.Made());
    const std::string& folder = scoped.Dir();
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    Before before;
    c.setUp(folder, before);
    const int status = RunInChild([&] {
      if (::chdir(folder.c_str()) != 0) return 2;
      if (c.asNobody && root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 3;
      return save() ? 0 : 1;
    });
    EXPECT_EQ(status, c.saved ? 0 : 1) << "0 saved, 1 not saved, 2-3 set-up failed, 256 killed, -1 hung";
    c.check(folder, before, newText);
    if (before.reader >= 0) ::close(before.reader);
  }
}
