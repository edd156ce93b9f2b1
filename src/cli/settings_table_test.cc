// The settings by name: each set held, clamped or refused as the prompts
// take the value, and read back by its get as show prints it.
#include "cli/settings_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SettingRows, EachValueIsTakenHeldOrRefusedAsThePromptsTakeIt) {
  const struct {
    const char* name;
    const char* text;
    SettingChange change;
    const char* shown;  // the get afterwards; for a refusal, the untouched default
  } cases[] = {
      {"address", "0x248", SettingChange::kSet, "584"},
      {"address", "565", SettingChange::kRefused, "560"},
      {"rate_hz", "2.5", SettingChange::kSet, "2.5"},
      {"rate_hz", "0", SettingChange::kClamped, "1"},
      {"rate_hz", "-3", SettingChange::kClamped, "1"},
      {"rate_hz", "1e9", SettingChange::kClamped, "1000"},
      {"rate_hz", "nan", SettingChange::kRefused, "1000"},
      {"rate_hz", "2x", SettingChange::kRefused, "1000"},
      {"averaging", "3", SettingChange::kSet, "3"},
      {"averaging", "0", SettingChange::kRefused, "1"},
      {"averaging", "257", SettingChange::kRefused, "1"},
      {"delay_ms", "0", SettingChange::kSet, "0"},
      {"delay_ms", "-1", SettingChange::kRefused, "568"},
      {"points", "0", SettingChange::kClamped, "1"},
      {"points", "99999999999", SettingChange::kClamped, "32"},
      {"points", "1.5", SettingChange::kRefused, "1"},
      {"scans", "0", SettingChange::kClamped, "1"},
      {"scans", "4294967296", SettingChange::kRefused, "100"},
      {"range", "unipolar", SettingChange::kSet, "unipolar"},
      {"channel", "1", SettingChange::kSet, "1"},
      {"sub", "15", SettingChange::kSet, "15"},
      {"sub", "16", SettingChange::kRefused, "0"},
      {"codes", "0-3,8", SettingChange::kSet, "0,1,2,3,8"},
      {"codes", "2,45", SettingChange::kClamped, "2,31"},
      {"codes", "3-1", SettingChange::kRefused, "0"},
      {"debug", "256", SettingChange::kRefused, "0"},
  };
  for (const auto& c : cases) {
    Configuration cfg;
    const SettingRow* row = SettingRowOf(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    ASSERT_NE(row->set, nullptr) << c.name;
    std::string note;
    EXPECT_EQ(row->set(cfg, c.text, note), c.change) << c.name << "=" << c.text << ": " << note;
    EXPECT_EQ(row->get(cfg), c.shown) << c.name << "=" << c.text;
    if (c.change != SettingChange::kSet) {
      EXPECT_FALSE(note.empty()) << c.name << "=" << c.text;
    }
  }
}

// Codes set the data points with them, and the copy of the first after the
// last that a run reads, as the code editor leaves them.
TEST(SettingRows, CodesSetThePointsAndTheWrapAroundCopy) {
  Configuration cfg;
  std::string note;
  ASSERT_EQ(SettingRowOf("codes")->set(cfg, "7,1,9", note), SettingChange::kSet);
  EXPECT_EQ(cfg.pointsPerScan, 3u);
  EXPECT_EQ(cfg.controlCodes[4], 7u);
  EXPECT_EQ(SettingRowOf("points")->get(cfg), "3");
  // The channel and the sub-channel share one byte and keep each other.
  ASSERT_EQ(SettingRowOf("sub")->set(cfg, "5", note), SettingChange::kSet);
  ASSERT_EQ(SettingRowOf("channel")->set(cfg, "1", note), SettingChange::kSet);
  EXPECT_EQ(cfg.channelCode, 0x15);
  EXPECT_EQ(SettingRowOf("completed_scans")->set, nullptr);
}

}  // namespace
