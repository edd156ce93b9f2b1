// adc786 plot as a user runs it: a recording to a PNG and an SVG of the
// size asked, and each way it refuses (a name that is no picture's, a
// file that is no recording, a code it does not hold, a picture it may
// not write) in one line, leaving no picture behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command_run.h"

namespace {

// Builds a 500-scan recording at 100 Hz, so times run from 0 s to 4.99 s. Code 0 steps from 0 to
// 1000 mV at scan 250 (2.49 s), and code 1 stays at -500 mV. The loop count must agree with the
// 500 in the end line and the 0.01 s step with the rate line.
std::string Recording() {
  std::string text =
      "# adc786: scan\n# start: 2027-01-03T15:00:00.000+00:00\n# range: bipolar\n# rate: 100 Hz\n"
      "# codes: 0 1\nscan,time_s,code_0_mV,code_1_mV\n";
  for (int scan = 1; scan <= 500; ++scan)
    text += std::to_string(scan) + "," + std::to_string((scan - 1) * 0.01) + "," +
            (scan < 250 ? "0.000" : "1000.000") + ",-500.000\n";
  return text + "# end: 500 scans (complete)\n";
}

// A PNG's width and height, from its IHDR chunk.
bool PngSize(const std::string& bytes, uint32_t& width, uint32_t& height) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return false;
  // PNG numbers are big-endian. Each char goes through uint8_t first because char may be signed:
  // 640 is stored as 00 00 02 80, and a sign-extended 80 would set all the upper bits.
  auto word = [&](size_t at) {
    return (uint32_t{static_cast<uint8_t>(bytes[at])} << 24) |
           (uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(bytes[at + 3])};
  };
  width = word(16);
  height = word(20);
  return true;
}

TEST(Plot, ARecordingBecomesAPictureOfTheSizeAsked) {
  CommandFolder folder;
  folder.Write("run.csv", Recording());
  const CommandResult png = RunAdc786(folder, {"plot", "run.csv", "-o", "run.png", "--size", "640x480"});
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(png.err, "");
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(PngSize(folder.Read("run.png"), width, height));
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  // The upper-case ending must be taken as SVG too. No --size is given here, so the 1200pt below
  // is the default width.
  const CommandResult svg =
      RunAdc786(folder, {"plot", "run.csv", "-o", "run.SVG", "--histogram", "--codes", "1"});
  EXPECT_EQ(svg.status, 0) << svg.err;
  const std::string text = folder.Read("run.SVG");
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("width=\"1200pt\""), std::string::npos);
}

TEST(Plot, WhatItCannotDoIsRefusedInOneLine) {
  CommandFolder folder;
  folder.Write("run.csv", Recording());
  folder.Write("notes.txt", "shopping list\n");
  // The failure message prints args[1] and args[3], so each case needs at least four arguments.
  // Each case also has its own output name, so a picture left behind points to one case.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"plot", "run.csv", "-o", "run.jpg"}, "adc786 plot: run.jpg: a picture's name ends in .png or .svg"},
      {{"plot", "notes.txt", "-o", "n.png"}, "adc786 plot: notes.txt: line 1: expected"},
      {{"plot", "missing.csv", "-o", "m.png"}, "adc786 plot: missing.csv: No such file or directory"},
      {{"plot", "run.csv", "-o", "c.png", "--codes", "5"}, "code 5 is not in the recording (its codes: 0 1)"},
      {{"plot", "run.csv", "-o", "f.png", "--from", "4", "--to", "2"}, "--to must come after --from"},
      {{"plot", "run.csv", "-o", "s.png", "--size", "10x10"}, "--size"},
      {{"plot", "run.csv", "-o", "no/such/folder/x.png"}, "adc786 plot: no/such/folder/x.png: cannot be written"},
      {{"plot", "run.csv", "-o", "o.png", "--overlay", "--histogram"}, "excludes"},
  };
  for (const auto& c : cases) {
    const CommandResult result = RunAdc786(folder, c.args);
    EXPECT_EQ(result.status, 1) << c.args[1] << " " << c.args[3];
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  // Checked after all the cases, which share one folder. The no/such/folder case is not listed, as
  // its folder does not exist.
  for (const char* name : {"run.jpg", "n.png", "m.png", "c.png", "f.png", "s.png", "o.png"})
    EXPECT_FALSE(folder.Exists(name)) << name;
}

// A folder the user may not write: refused, as that user.
TEST(Plot, APictureTheUserMayNotWriteIsRefused) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  CommandFolder folder;
  folder.Write("run.csv", Recording());
  const std::string locked = folder.PathOf("locked");
  // Mode 0555 lets a user enter and list the folder but create nothing in it.
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  CommandOptions unprivileged;
  // Root bypasses permission bits, so the command runs under another user and group id, with
  // supplementary groups dropped so that none of them can grant access.
  unprivileged.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const CommandResult result = RunAdc786(folder, {"plot", "run.csv", "-o", "locked/x.png"}, unprivileged);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("adc786 plot: locked/x.png: cannot be written: Permission denied"), std::string::npos)
      << result.err;
}

}  // namespace
