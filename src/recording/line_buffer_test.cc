#include "recording/line_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

// A file that grows while it is read, as a recording does during its run:
// each read takes what is there, a line half written waits for its end.
TEST(LineBuffer, ReadsAGrowingFileLineByLine) {
  ScopedTempFolder folder;
  const std::string path = folder.Path("run.csv");
  const int writer = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(writer, 0);
  ASSERT_GE(reader, 0);
  LineBuffer buffer(4);
  std::string_view line;
  std::string lines;
  auto readAll = [&] {
    while (buffer.ReadFrom(reader) > 0)
      while (buffer.NextLine(line)) lines += std::string(line) + "|";
  };
  ASSERT_EQ(::write(writer, "one\ntw", 6), 6);
  readAll();
  EXPECT_EQ(lines, "one|");
  EXPECT_EQ(buffer.Pending(), "tw");
  ASSERT_EQ(::write(writer, "o\nthree is long\n", 16), 16);
  readAll();
  EXPECT_EQ(lines, "one|two|three is long|");
  EXPECT_TRUE(buffer.Pending().empty());
  EXPECT_EQ(buffer.Consumed(), 22u);
  EXPECT_EQ(buffer.ReadFrom(reader), 0);
  ::close(writer);
  ::close(reader);
}

}  // namespace
