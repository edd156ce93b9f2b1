// Root may write anywhere, so the cases of a user who may not write the
// folder run as nobody; the cases that need root (another user's file, a
// device node) are left out when the tests do not run as root.
#include "files/testing/save_cases.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
  int reader = -1;      // the read end of a pipe the save writes into
  std::string acl;      // the file's access ACL, as the kernel keeps it
  std::string skipped;  // why this machine cannot hold the case; empty: it runs
};

// The save wrote the new text into the file that stood there, not a new one
// put in its place.
void ExpectWrittenInPlace(const std::string& file, const Before& before, const std::string& newText) {
  EXPECT_EQ(Contents(file), newText);
  EXPECT_EQ(Lstat(file).st_ino, before.inode);
}

struct SaveCase {
  const char* what;
  bool asNobody;   // the save runs as the unprivileged user (as root: nobody)
  bool needsRoot;  // left out when the tests do not run as root
  std::function<void(const std::string& folder, Before& before)> setUp;
  bool saved;  // what the save must answer
  std::function<void(const std::string& folder, const Before& before, const std::string& newText)> check;
  // Run in the save's child before it becomes nobody; false: it cannot be
  // done on this machine, and the case is left out.
  std::function<bool(const std::string& folder)> inChild = nullptr;
};

// An access or default ACL in the form the kernel keeps in
// system.posix_acl_access and system.posix_acl_default, so the cases need
// no ACL tools: a version word, then tag, permissions and id per entry, in
// the order of their tags.
struct AclEntry {
  uint16_t tag;
  uint16_t permissions;
  uint32_t id;
};
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFF;
constexpr uint32_t kAclUser = 5003;

std::string AclValue(const std::vector<AclEntry>& entries) {
  std::string value;
  auto put = [&value](uint64_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) value += static_cast<char>((number >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return value;
}

// user::rw- user:5003:rw- group::r-- mask::rw- other::(others)
std::string AclWithUser5003(uint16_t others) {
  return AclValue({{kUserObj, 6, kNoId},
                   {kUser, 6, kAclUser},
                   {kGroupObj, 4, kNoId},
                   {kMask, 6, kNoId},
                   {kOther, others, kNoId}});
}

std::string Attribute(const std::string& path, const char* name) {
  char value[512];
  const ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "" : std::string(value, static_cast<size_t>(size));
}

bool SetAttribute(const std::string& path, const char* name, const std::string& value) {
  return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// An ACL with an entry for user 5003 and the attribute user.note on a
// file, or why this file system cannot hold them.
std::string GiveAclAndNote(const std::string& file) {
  if (!SetAttribute(file, "user.note", "kept")) {
    return std::string("the test folder's file system takes no user attributes: ") + std::strerror(errno);
  }
  if (!SetAttribute(file, "system.posix_acl_access", AclWithUser5003(0))) {
    return std::string("the test folder's file system takes no ACLs: ") + std::strerror(errno);
  }
  return "";
}

// The file a case saves to as a bind mount over its name (as a container
// is given its configuration), in a mount namespace of the child's own.
bool BindMountOverTheFile(const std::string& folder) {
  const std::string source = folder + "/source.cfg", target = folder + "/" + kSavedName;
  return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

const std::vector<SaveCase>& Cases() {
  const bool root = ::geteuid() == 0;
  // The file of the report, saved by root and by its own user alike.
  const auto aclFile = [root](const std::string& folder, Before& before) {
    const std::string file = folder + "/" + kSavedName;
    Put(file, kOldText);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    }
    before.skipped = GiveAclAndNote(file);
    before.acl = Attribute(file, "system.posix_acl_access");
  };
  const auto keepsAclAndNote = [](const std::string& folder, const Before& before, const std::string& newText) {
    const std::string file = folder + "/" + kSavedName;
    EXPECT_EQ(Contents(file), newText);
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), before.acl);
    EXPECT_EQ(Attribute(file, "user.note"), "kept");
    EXPECT_EQ(Lstat(file).st_mode & 07777, 0660u);
    EXPECT_EQ(Names(folder), std::set<std::string>{kSavedName});
  };
  // A file of mode 0664 without an ACL, in a folder whose default ACL
  // gives user 5003 rw-.
  const auto noAclFile = [root](const std::string& folder, Before& before) {
    const std::string file = folder + "/" + kSavedName;
    Put(file, kOldText);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    if (root) {
      ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    }
    if (!SetAttribute(folder, "system.posix_acl_default", AclWithUser5003(4))) {
      before.skipped =
          std::string("the test folder's file system takes no default ACLs: ") + std::strerror(errno);
    }
  };
  const auto hasNoAcl = [](const std::string& folder, const Before&, const std::string& newText) {
    const std::string file = folder + "/" + kSavedName;
    EXPECT_EQ(Contents(file), newText);
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), "") << "the folder's entries came along";
    EXPECT_EQ(::listxattr(file.c_str(), nullptr, 0), 0) << "attributes the old file did not have";
    EXPECT_EQ(Lstat(file).st_mode & 07777, 0664u);
    EXPECT_EQ(Names(folder), std::set<std::string>{kSavedName});
  };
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
         ExpectWrittenInPlace(file, before, newText);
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
         EXPECT_EQ(Names(folder),
                   root ? (std::set<std::string>{kSavedName, "null"}) : std::set<std::string>{kSavedName});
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
      // The file of the report: 0640 until user 5003 was given rw-, which
      // made the mask rw- and the mode 0660. Saved by root as nobody's file,
      // and by nobody as its own.
      {"a file saved by root keeps its ACL, its extended attributes and its mode", false, false, aclFile, true,
       keepsAclAndNote},
      {"a file saved by its own user keeps its ACL, its extended attributes and its mode", true, false, aclFile,
       true, keepsAclAndNote},
      // Only root may set a security. attribute: nobody's temporary file
      // cannot take it, so nobody's file is written in place and keeps it.
      {"a file with an attribute its user may not set is written in place and keeps it", true, true,
       [](const std::string& folder, Before& before) {
         const std::string file = folder + "/" + kSavedName;
         Put(file, kOldText);
         ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
         ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
         if (!SetAttribute(file, "security.note", "root's")) {
           before.skipped =
               std::string("the test folder's file system takes no security attributes: ") + std::strerror(errno);
         }
         before.inode = Lstat(file).st_ino;
       },
       true,
       [](const std::string& folder, const Before& before, const std::string& newText) {
         const std::string file = folder + "/" + kSavedName;
         ExpectWrittenInPlace(file, before, newText);
         EXPECT_EQ(Attribute(file, "security.note"), "root's");
         EXPECT_EQ(Names(folder), std::set<std::string>{kSavedName});
       }},
      // A plain create in a folder with a default ACL takes its mode from the
      // ACL, not from the umask: the saved file must match one made so.
      {"a new file gets its mode and ACL from the folder's default ACL, as a plain create does", false, false,
       [](const std::string& folder, Before& before) {
         if (!SetAttribute(folder, "system.posix_acl_default", AclWithUser5003(4))) {
           before.skipped =
               std::string("the test folder's file system takes no default ACLs: ") + std::strerror(errno);
         }
       },
       true,
       [](const std::string& folder, const Before&, const std::string& newText) {
         const std::string file = folder + "/" + kSavedName, plain = folder + "/plain";
         EXPECT_EQ(Contents(file), newText);
         const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
         ASSERT_GE(fd, 0);
         ::close(fd);
         EXPECT_EQ(Lstat(file).st_mode & 07777, Lstat(plain).st_mode & 07777);
         EXPECT_EQ(Attribute(file, "system.posix_acl_access"), Attribute(plain, "system.posix_acl_access"));
         EXPECT_EQ(Attribute(file, "system.posix_acl_access"), AclWithUser5003(4));
         EXPECT_EQ(Names(folder), (std::set<std::string>{kSavedName, "plain"}));
       }},
      // The temporary file is made in the folder, so it takes the folder's
      // default ACL; the file it replaces had none, and the saved file must
      // have none either, nor a mode that its mask changed: the folder's
      // entries would give user 5003 a say over a file whose owner gave it
      // none, with nothing in ls -l but a "+" to show it.
      {"a file without an ACL in a folder with a default ACL is saved without one, by root", false, false,
       noAclFile, true, hasNoAcl},
      {"a file without an ACL in a folder with a default ACL is saved without one, by its own user", true, false,
       noAclFile, true, hasNoAcl},
      // A file bind-mounted over its name can never be renamed over (EBUSY):
      // it is written in place, through the mount, into the file mounted.
      {"a bind-mounted file is written in place", false, true,
       [](const std::string& folder, Before&) {
         Put(folder + "/" + kSavedName, kOldText);
         Put(folder + "/source.cfg", kOldText);
       },
       true,
       [](const std::string& folder, const Before&, const std::string& newText) {
         EXPECT_EQ(Contents(folder + "/source.cfg"), newText);
         EXPECT_EQ(Contents(folder + "/" + kSavedName), kOldText);  // under the mount, untouched
         EXPECT_EQ(Names(folder), (std::set<std::string>{kSavedName, "source.cfg"}));
       },
       BindMountOverTheFile},
      {"a bind-mounted file of the saving user is written in place", true, true,
       [](const std::string& folder, Before&) {
         Put(folder + "/" + kSavedName, kOldText);
         Put(folder + "/source.cfg", kOldText);
         ASSERT_EQ(::chown((folder + "/source.cfg").c_str(), kNobody, kNobody), 0);
       },
       true,
       [](const std::string& folder, const Before&, const std::string& newText) {
         EXPECT_EQ(Contents(folder + "/source.cfg"), newText);
         EXPECT_EQ(Contents(folder + "/" + kSavedName), kOldText);
         EXPECT_EQ(Names(folder), (std::set<std::string>{kSavedName, "source.cfg"}));
       },
       BindMountOverTheFile},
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
    if (!before.skipped.empty()) {
      std::printf("[  SKIPPED ] %s: %s\n", c.what, before.skipped.c_str());
      continue;
    }
    const int status = RunInChild([&] {
      if (::chdir(folder.c_str()) != 0) return 2;
      if (c.inChild && !c.inChild(folder)) return 4;
      if (c.asNobody && root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 3;
      return save() ? 0 : 1;
    });
    if (status == 4) {
      std::printf("[  SKIPPED ] %s: cannot be set up here (no private mount namespace?)\n", c.what);
      continue;
    }
    EXPECT_EQ(status, c.saved ? 0 : 1) << "0 saved, 1 not saved, 2-3 set-up failed, 256 killed, -1 hung";
    c.check(folder, before, newText);
    if (before.reader >= 0) ::close(before.reader);
  }
}
