// One program at a time on a board, end to end on the simulated board: a
// second program, scripted or full-screen, is refused at once naming the
// first; the lock goes with a program killed with -9; programs in other
// folders never meet; a user who may not write /run/lock locks in
// $XDG_RUNTIME_DIR.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "command_run.h"
#include "support/settings_text.h"
#include "support/temp_folder.h"
#include "tmux_session.h"

namespace {

const char* kBoard = "noise_uv = 0\ninput.0 = dc 1.25\n";
const std::vector<std::string> kHolder = {"read", "--interval", "100", "--quiet"};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string InUseBy(const std::string& command, pid_t pid) {
  return "in use by " + command + " (process " + std::to_string(pid) + ")";
}

// Runs the holder (a read until stopped) in folder; once it reads, calls
// whileHeld with its process id, then stops it with Ctrl+C.
CommandResult WhileHeld(const std::string& folder, const std::function<void(pid_t holder)>& whileHeld,
                        CommandOptions options = {}, const std::vector<std::string>& holder = kHolder) {
  bool done = false;
  options.whileRunning = [&](pid_t pid, const CommandResult& soFar) {
    if (done || soFar.out.empty()) return;
    done = true;
    whileHeld(pid);
    ::kill(pid, SIGINT);
  };
  options.timeoutSeconds = 120;
  const CommandResult result = RunAdc786In(folder, holder, options);
  EXPECT_TRUE(done) << "the holder never read: " << result.err;
  return result;
}

TEST(BoardLock, ASecondScriptedProgramIsRefusedAtOnceNamingTheFirst) {
  CommandFolder folder, elsewhere;
  folder.Write("nt786sim.cfg", kBoard);
  elsewhere.Write("nt786sim.cfg", kBoard);
  const CommandResult holder = WhileHeld(folder.Path(), [&](pid_t pid) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"probe"}, {"read", "--count", "1"}, {"scan", "--codes", "0", "--scans", "1"}}) {
      const CommandResult second = RunAdc786(folder, args);
      EXPECT_EQ(second.status, 1) << args[0];
      EXPECT_TRUE(
          Has(second.err, "adc786 " + args[0] + ": the board at address 560 is " + InUseBy("adc786 read", pid)))
          << second.err;
      EXPECT_FALSE(Has(second.out, "found")) << second.out;
    }
    // probe --all names the holder in that address's line and looks at the rest.
    const CommandResult all = RunAdc786(folder, {"probe", "--all"});
    EXPECT_EQ(all.status, 1);
    EXPECT_TRUE(Has(all.out, "560 " + InUseBy("adc786 read", pid) + "\n")) << all.out;
    EXPECT_TRUE(Has(all.out, "552 not found\n")) << all.out;
    EXPECT_TRUE(Has(all.err, "another program holds a board")) << all.err;
    // Another folder is another simulated board.
    const CommandResult other = RunAdc786(elsewhere, {"probe"});
    EXPECT_EQ(other.status, 0) << other.err;
  });
  EXPECT_EQ(holder.status, 130) << holder.err;
  // Once it has ended, the board is free.
  EXPECT_EQ(RunAdc786(folder, {"probe"}).status, 0);
}

TEST(BoardLock, TheLockGoesWithAProgramKilledWithMinusNine) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  CommandOptions options;
  options.whileRunning = [](pid_t pid, const CommandResult& soFar) {
    if (!soFar.out.empty()) ::kill(pid, SIGKILL);
  };
  const CommandResult killed = RunAdc786(folder, kHolder, options);
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  const CommandResult next = RunAdc786(folder, {"probe"});
  EXPECT_EQ(next.status, 0) << next.err;
}

// The full-screen program holds the board from its board check on, as long
// as the board is in use, and the scripted one is refused naming it.
TEST(BoardLock, TheFullScreenProgramHoldsTheBoardWhileItUsesIt) {
  TmuxSession session;
  session.WriteFile("nt786sim.cfg", kBoard);
  session.WriteFile("786ewin.cfg", SettingsText{}.Text());
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  session.Type("2");
  ASSERT_TRUE(session.WaitForText("POLLED  MENU", 15, 1, 60)) << session.Dump();

  CommandResult refused = RunAdc786In(session.WorkDir(), {"probe"});
  EXPECT_EQ(refused.status, 1);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(refused.err, match, std::regex("is in use by adc786 \\(process (\\d+)\\)")))
      << refused.err;
  // The process named is the full-screen program in that folder.
  const std::string proc = "/proc/" + match[1].str();
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/exe").filename(), "adc786");
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd"), std::filesystem::canonical(session.WorkDir()));

  // Back at the menu the board is still the program's.
  session.Press("Escape");
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  EXPECT_EQ(RunAdc786In(session.WorkDir(), {"probe"}).status, 1);
  EXPECT_EQ(session.LeaveFromMenu("n"), 0);
  const CommandResult after = RunAdc786In(session.WorkDir(), {"probe"});
  EXPECT_EQ(after.status, 0) << after.err;
}

// A terminal that goes away ends the program, through its hang-up signal or,
// when that is ignored (nohup) or comes second, through the keyboard's end;
// either way the lock's file goes along: none is left in /run/lock.
class TerminalGone : public testing::TestWithParam<bool> {};

TEST_P(TerminalGone, LeavesNoLockFile) {
  const bool hangUpIgnored = GetParam();
  TmuxSession session;
  session.WriteFile("nt786sim.cfg", kBoard);
  session.WriteFile("786ewin.cfg", SettingsText{}.Text());
  ASSERT_TRUE(hangUpIgnored ? session.StartIgnoringHangUp() : session.Start());
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  session.Type("2");
  ASSERT_TRUE(session.WaitForText("POLLED  MENU", 15, 1, 60)) << session.Dump();
  struct stat folder {};
  ASSERT_EQ(::stat(session.WorkDir().c_str(), &folder), 0);
  const std::string lockFile =
      "/run/lock/adc786-sim-" + std::to_string(folder.st_dev) + "-" + std::to_string(folder.st_ino) + "-560.lock";
  ASSERT_TRUE(std::filesystem::exists(lockFile));
  session.KillTerminal();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::filesystem::exists(lockFile) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(std::filesystem::exists(lockFile));
}

INSTANTIATE_TEST_SUITE_P(BoardLock, TerminalGone, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "HangUpIgnored" : "HangUpSignalled";
                         });

// The full-screen program meets a board held by a scripted one where it
// would say "not found", with a line of its own naming the holder, and goes
// on as after "not found".
TEST(BoardLock, TheFullScreenProgramIsRefusedWhereItWouldSayNotFound) {
  TmuxSession session;
  session.WriteFile("nt786sim.cfg", kBoard);
  session.WriteFile("786ewin.cfg", SettingsText{}.Text());
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  WhileHeld(session.WorkDir(), [&](pid_t pid) {
    const std::string line = "ADC 560: " + InUseBy("adc786 read", pid);
    session.Type("2");
    EXPECT_TRUE(session.WaitForText(line, 0, 4)) << session.Dump();
    EXPECT_TRUE(session.WaitForText("Model 786 not found at ADC 560", 0, 1)) << session.Dump();
    EXPECT_TRUE(session.WaitForText("press any key to continue", 0, 2)) << session.Dump();
    EXPECT_TRUE(session.WaitForCursor(25, 2)) << session.Dump();
    session.Type("k");
    ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
    session.Type("1 560");
    session.Press("Enter");
    EXPECT_TRUE(session.WaitForText(line, 0, 5)) << session.Dump();
    EXPECT_TRUE(session.WaitForText("press ENTER to try again, ESC to abort", 0, 3)) << session.Dump();
    session.Press("Escape");
    ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  });
  // The holder has ended: the board is the full-screen program's now.
  session.Type("2");
  EXPECT_TRUE(session.WaitForText("POLLED  MENU", 15, 1, 60)) << session.Dump();
  session.Press("Escape");
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  EXPECT_EQ(session.LeaveFromMenu("n"), 0);
}

const std::vector<std::string> kUnprivileged = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// A root program's lock file in /run/lock is opened by an unprivileged one
// as it is, and locks it out as well.
TEST(BoardLock, AnotherUsersProgramIsRefusedToo) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  WhileHeld(folder.Path(), [&](pid_t pid) {
    CommandOptions asNobody;
    asNobody.prefix = kUnprivileged;
    const CommandResult second = RunAdc786(folder, {"probe"}, asNobody);
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_TRUE(Has(second.err, InUseBy("adc786 read", pid))) << second.err;
  });
}

// With /run/lock root's alone (as many systems have it), an unprivileged
// program takes its lock in $XDG_RUNTIME_DIR. Each run gets a mount
// namespace of its own, whose /run/lock is a fresh read-only folder of root's.
TEST(BoardLock, AUserWhoMayNotWriteRunLockLocksInTheRuntimeFolder) {
  if (std::system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces here";
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  ScopedTempFolder runtime("adc786-runtime");
  ASSERT_EQ(::chown(runtime.Dir().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(runtime.Dir().c_str(), 0700), 0);
  CommandOptions options;
  options.prefix = {
      "unshare", "--mount", "sh", "-c", "mount -t tmpfs -o mode=0755 tmpfs /run/lock && exec \"$@\"", "sh"};
  options.prefix.insert(options.prefix.end(), kUnprivileged.begin(), kUnprivileged.end());
  options.environment = {"XDG_RUNTIME_DIR=" + runtime.Dir()};

  struct stat info {};
  ASSERT_EQ(::stat(folder.Path().c_str(), &info), 0);
  const std::string lockFile =
      runtime.Path("adc786-sim-" + std::to_string(info.st_dev) + "-" + std::to_string(info.st_ino) + "-560.lock");
  const CommandResult holder = WhileHeld(
      folder.Path(),
      [&](pid_t pid) {
        EXPECT_TRUE(std::filesystem::exists(lockFile));
        const CommandResult second = RunAdc786(folder, {"probe"}, options);
        EXPECT_EQ(second.status, 1) << second.err;
        EXPECT_TRUE(Has(second.err, InUseBy("adc786 read", pid))) << second.err;
      },
      options);
  EXPECT_EQ(holder.status, 130) << holder.err;
  EXPECT_FALSE(std::filesystem::exists(lockFile)) << "removed at the end";
  // Without the runtime folder there is nowhere for the lock: the board is
  // used all the same, with a warning that says why and the fix.
  CommandOptions nowhere = options;
  nowhere.environment = {"XDG_RUNTIME_DIR="};
  const std::string warning =
      ": warning: cannot take the board's lock: /run/lock: Permission denied; set XDG_RUNTIME_DIR to a "
      "folder of your own for it; going on without it, so nothing keeps another program off the board "
      "meanwhile\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"probe"}, {"probe", "--all"}, {"read", "--count", "1"}}) {
    const CommandResult unlocked = RunAdc786(folder, args, nowhere);
    EXPECT_EQ(unlocked.status, 0) << args.size() << unlocked.err;
    EXPECT_TRUE(Has(unlocked.err, "adc786 " + args[0] + warning)) << unlocked.err;
    if (args[0] == "probe") {
      EXPECT_TRUE(Has(unlocked.out, "560 found")) << unlocked.out;
    }
  }
}

// The full-screen program where no folder takes the lock's file (root, with
// a read-only /run/lock and no XDG_RUNTIME_DIR): the board is found all the
// same, after a notice that gives the reason and the fix whole, wrapped.
TEST(BoardLock, WithNoFolderForTheLockTheFullScreenProgramSaysSoAndGoesOn) {
  if (std::system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces here";
  TmuxSession session;
  session.WriteFile("nt786sim.cfg", kBoard);
  session.WriteFile("786ewin.cfg", SettingsText{}.Text());
  session.WriteFile(
      "start.sh",
      "unset XDG_RUNTIME_DIR\n"
      "exec unshare --mount sh -c 'mount -t tmpfs -o ro tmpfs /run/lock && exec \"$@\"' sh \"$@\"\n");
  const std::string start = session.WorkDir() + "/start.sh";
  session.WriteFile("run", "#!/bin/sh\nLD_LIBRARY_PATH='" + BuildDir() + "/e2e-driver' exec sh '" + start +
                               "' '" + Adc786Path() + "'\n");
  ASSERT_EQ(::chmod((session.WorkDir() + "/run").c_str(), 0755), 0);
  ASSERT_TRUE(session.Start(session.WorkDir() + "/run"));
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  session.Type("2");
  ASSERT_TRUE(session.WaitForText("press any key to continue", 0, 19)) << session.Dump();
  std::string told;
  for (int row = 16; row < 19; ++row) {
    std::string line = session.Row(row);
    line.erase(line.find_last_not_of(' ') + 1);
    told += (told.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(told,
            "ADC 560: cannot take the board's lock: /run/lock: Read-only file system; set XDG_RUNTIME_DIR to a "
            "folder of your own for it; going on without it, so nothing keeps another program off the board "
            "meanwhile.")
      << session.Dump();
  session.Type("k");
  ASSERT_TRUE(session.WaitForText("POLLED  MENU", 15, 1, 60)) << session.Dump();
  session.Press("Escape");
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  // Said once: the next board check goes straight on.
  session.Type("2");
  ASSERT_TRUE(session.WaitForText("POLLED  MENU", 15, 1, 60)) << session.Dump();
  session.Press("Escape");
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6)) << session.Dump();
  EXPECT_EQ(session.LeaveFromMenu("n"), 0);
}

}  // namespace
