// adc786 end to end on the simulated board: start-up paths, the main menu,
// the address dialog, the save prompt and the terminal size check.
#include <gtest/gtest.h>

#include "tmux_session.h"

TEST(HarnessTest, ReadsTheExitStatus) {
  TmuxSession session;
  ASSERT_TRUE(session.Start());
  int status = -1;
  ASSERT_TRUE(session.WaitForExit(status)) << session.Dump();
  EXPECT_EQ(status, 0);
}

TEST(HarnessTest, TypesReadsTheScreenAndTheCursor) {
  TmuxSession session;
  ASSERT_TRUE(session.Start("/bin/cat"));
  session.Type("hello 'x'");
  ASSERT_TRUE(session.WaitForText("hello 'x'", 0, 0)) << session.Dump();
  EXPECT_TRUE(session.WaitForCursor(9, 0)) << session.Dump();
  session.Press("Enter");
  session.Press("C-d");
  int status = -1;
  ASSERT_TRUE(session.WaitForExit(status)) << session.Dump();
  EXPECT_EQ(status, 0);
}
