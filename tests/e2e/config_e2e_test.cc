// adc786 config end to end: every setting shown by name, as text and as
// JSON read by Python; a set that the full-screen program then reads and
// saves again byte for byte; values held or refused by the prompts' rules;
// and a file that cannot be read, or saved, left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command_run.h"
#include "support/settings_text.h"
#include "tmux_session.h"

namespace {

constexpr double kTimeout = 60;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Config, ShowsEverySettingByNameWithValueUnitAndMeaning) {
  CommandFolder folder;
  SettingsText settings;
  settings.scanRate = 1.5;
  settings.delayMs = 150;
  settings.points = 4;
  settings.scans = 20;
  settings.codes = {0, 1, 2, 3};
  folder.Write("786ewin.cfg", settings.Text());
  const CommandResult show = RunAdc786(folder, {"config", "show"});
  ASSERT_EQ(show.status, 0) << show.err;
  for (const char* line :
       {"address          560                base port of the board",
        "rate_hz          1.5 Hz             scans per second", "delay_ms         150 ms", "points           4 ",
        "scans            20 ", "range            bipolar", "codes            0,1,2,3 ", "debug            0 "})
    EXPECT_TRUE(Has(show.out, line)) << line << "\nin:\n" << show.out;
  EXPECT_EQ(show.err, "");

  CommandOptions throughPython;
  throughPython.prefix = {
      "sh", "-c",
      "\"$@\" | python3 -c 'import json,sys; d=json.load(sys.stdin); "
      "print(list(d)[0], d[\"rate_hz\"][\"value\"], d[\"rate_hz\"][\"unit\"], "
      "d[\"codes\"][\"value\"], d[\"points\"][\"value\"] + 1, len(d[\"averaging\"][\"meaning\"]) > 0)'",
      "sh"};
  const CommandResult json = RunAdc786(folder, {"config", "show", "--format", "json"}, throughPython);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "address 1.5 Hz 0,1,2,3 5 True\n");

  const CommandResult get = RunAdc786(folder, {"config", "get", "delay_ms"});
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "150\n");
  const CommandResult unknown = RunAdc786(folder, {"config", "get", "delay"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(Has(unknown.err, "no setting delay; the settings are address, rate_hz")) << unknown.err;
}

// What config set wrote, the full-screen program shows at its prompts, and
// saves again exactly as it stands.
TEST(Config, TheFullScreenProgramReadsWhatSetWroteAndSavesItTheSame) {
  TmuxSession session;
  session.WriteFile("nt786sim.cfg", "noise_uv = 0\ninput.0 = dc 1.25\n");
  const CommandResult set =
      RunAdc786In(session.WorkDir(), {"config", "set", "points=2", "averaging=16", "delay_ms=200", "rate_hz=2",
                                      "scans=7", "codes=3,5", "sub=9", "range=unipolar", "address=0x230"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_TRUE(Has(set.err, "786ewin.cfg made")) << set.err;
  const std::string written = session.ReadFile("786ewin.cfg");
  ASSERT_FALSE(written.empty());

  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6, kTimeout)) << session.Dump();
  EXPECT_TRUE(session.WaitForText("560", -1, -1, kTimeout)) << session.Dump();
  session.Type("3");
  ASSERT_TRUE(session.WaitForText("data points/scan= 2 (Y/N)? ", 0, 0, kTimeout)) << session.Dump();
  session.Type("y");
  ASSERT_TRUE(session.WaitForText("average 16 samples/data point (Y/N)? ", 0, 0, kTimeout)) << session.Dump();
  session.Type("y");
  ASSERT_TRUE(session.WaitForText("interchannel delay =  200  milliseconds (Y/N)? ", -1, 2, kTimeout))
      << session.Dump();
  session.Type("y");
  ASSERT_TRUE(session.WaitForText("    2.00 scan rate (Y/N)? ", 0, 0, kTimeout)) << session.Dump();
  session.Type("y");
  ASSERT_TRUE(session.WaitForText("7 scans per sampling run (Y/N)? ", 0, 0, kTimeout)) << session.Dump();
  session.Press("Escape");
  ASSERT_TRUE(session.WaitForText("Main Menu", 27, 6, kTimeout)) << session.Dump();
  EXPECT_EQ(session.LeaveFromMenu("y", kTimeout), 0) << session.Dump();
  EXPECT_EQ(session.ReadFile("786ewin.cfg"), written);

  const CommandResult codes = RunAdc786In(session.WorkDir(), {"config", "get", "codes"});
  EXPECT_EQ(codes.out, "3,5\n");
}

// The prompts' rules: a value they would hold to their range is held and
// said so; one they would refuse is refused with its range, and then
// nothing of the set is written.
TEST(Config, ValuesAreHeldOrRefusedAsThePromptsTakeThem) {
  CommandFolder folder;
  SettingsText settings;
  folder.Write("786ewin.cfg", settings.Text());
  ::chmod(folder.PathOf("786ewin.cfg").c_str(), 0640);
  const CommandResult held = RunAdc786(folder, {"config", "set", "points=40", "scans=0", "rate_hz=5000"});
  EXPECT_EQ(held.status, 0) << held.err;
  for (const char* says : {"points: 40 is outside 1..32: set to 32", "scans: 0 is below 1: set to 1",
                           "rate_hz: 5000 is above the highest rate of any set-up: set to 1000 Hz"})
    EXPECT_TRUE(Has(held.err, says)) << says << "\nin:\n" << held.err;
  EXPECT_EQ(RunAdc786(folder, {"config", "get", "points"}).out, "32\n");
  struct stat st {};
  ASSERT_EQ(::stat(folder.PathOf("786ewin.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the save keeps the file's mode

  const std::string before = folder.Read("786ewin.cfg");
  const struct {
    const char* assignment;
    const char* says;
  } refused[] = {
      {"address=564", "address=564 refused: address takes not a board address: use one of 544, 552, ... 624"},
      {"averaging=300", "averaging takes a whole number 1..256"},
      {"sub=16", "sub takes a whole number 0..15"},
      {"channel=2", "channel takes 0 or 1"},
      {"range=both", "range takes bipolar or unipolar"},
      {"rate_hz=fast", "rate_hz takes a rate in Hz"},
      {"completed_scans=4", "completed_scans is written by the program itself"},
      {"averaging", "expected NAME=VALUE"},
      {"bogus=1", "no setting bogus"},
  };
  for (const auto& c : refused) {
    const CommandResult result = RunAdc786(folder, {"config", "set", "averaging=8", c.assignment});
    EXPECT_EQ(result.status, 1) << c.assignment;
    EXPECT_TRUE(Has(result.err, c.says)) << c.says << "\nin:\n" << result.err;
    EXPECT_EQ(folder.Read("786ewin.cfg"), before) << c.assignment;
  }
}

// A file the user may not read is never replaced by the defaults; one in a
// folder the user may not write is left as it was.
TEST(Config, AFileThatCannotBeReadOrSavedIsLeftAsItWas) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  CommandOptions unprivileged;
  unprivileged.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  CommandFolder folder;
  SettingsText settings;
  settings.averaging = 4;
  folder.Write("786ewin.cfg", settings.Text());
  const std::string before = folder.Read("786ewin.cfg");
  ::chmod(folder.PathOf("786ewin.cfg").c_str(), 0600);
  const CommandResult unreadable = RunAdc786(folder, {"config", "set", "averaging=16"}, unprivileged);
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_TRUE(Has(unreadable.err, "786ewin.cfg is there but cannot be read (Permission denied)"))
      << unreadable.err;
  EXPECT_EQ(folder.Read("786ewin.cfg"), before);

  ::chmod(folder.PathOf("786ewin.cfg").c_str(), 0644);
  ::chmod(folder.Path().c_str(), 0755);
  const CommandResult unsaved = RunAdc786(folder, {"config", "set", "averaging=16"}, unprivileged);
  EXPECT_EQ(unsaved.status, 1);
  EXPECT_TRUE(Has(unsaved.err, "cannot save 786ewin.cfg")) << unsaved.err;
  EXPECT_EQ(folder.Read("786ewin.cfg"), before);
  ::chmod(folder.Path().c_str(), 0777);
}

}  // namespace
