/*
 * Feeds byte streams to a MessageSplitter, cuts each completed message into units with a
 * UnitCursor and compares the result with the expected lists. The table of streams is replayed in
 * every chunk size, so the splitter's state has to survive from one Feed to the next. Separate
 * tests pin down how many bytes Feed takes, the length limit and the bound on buffered bytes. They
 * all follow one order: Feed, read the message, then NextMessage, before Feed will take more.
 */
#include "scpi/scpi_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::vector<std::string>>;

// The messages of a stream fed in chunks of chunkSize bytes.
Messages Split(std::string_view stream, size_t chunkSize) {
  Messages messages;
  MessageSplitter splitter;
  while (!stream.empty()) {
    std::string_view chunk = stream.substr(0, chunkSize);
    stream.remove_prefix(chunk.size());
    while (!chunk.empty()) {
      // Feed stops after a message's "\n", so one chunk may need several passes. The loop always
      // advances, since NextMessage runs before the next Feed and Feed never meets a message still
      // waiting.
      chunk.remove_prefix(splitter.Feed(chunk));
      if (!splitter.HasMessage()) continue;
      std::vector<std::string> units;
      UnitCursor cursor(splitter.Message());
      // Each unit is copied into a string because it is a view into the splitter's buffer, which
      // NextMessage clears. Text after the last "\n" never completes a message and so is missing
      // from the result.
      for (std::string_view unit; cursor.Next(unit);) units.emplace_back(unit);
      messages.push_back(units);
      splitter.NextMessage();
    }
  }
  return messages;
}

struct SplitCase {
  const char* name;
  std::string stream;
  Messages messages;
};

// The case's name, for the test's name (CTest's among them).
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitterCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitterCases, GivesTheSameUnitsInAnyChunking) {
  const SplitCase& c = GetParam();
  // Size 1 puts a Feed boundary between every two bytes, inside quotes, block lengths and "\r\n"
  // too; the last size gives the stream whole.
  for (size_t chunk = 1; chunk <= c.stream.size(); ++chunk)
    EXPECT_EQ(Split(c.stream, chunk), c.messages) << "chunks of " << chunk;
}

// In "X #15a;b\nc;Y\n" the "#15" announces five bytes, but the "\n" comes after three and still
// ends the message, so "c" opens the next one. "#10" announces none, so the ";" right after it
// separates. In "#3ab;c" the "a" is no length digit, which makes the rest plain text. The NUL case
// passes explicit lengths, as a plain literal would end at its first byte.
INSTANTIATE_TEST_SUITE_P(
    Streams, SplitterCases,
    testing::Values(
        SplitCase{"OneQuery", "*IDN?\n", {{"*IDN?"}}},
        SplitCase{"CarriageReturnLineFeed", "*RST;*IDN?\r\n", {{"*RST", "*IDN?"}}},
        SplitCase{"TwoMessages", "A;B\nC\n", {{"A", "B"}, {"C"}}}, SplitCase{"EmptyLine", "\n", {{""}}},
        SplitCase{"TrailingSemicolon", "A;\n", {{"A", ""}}},
        SplitCase{"SemicolonInString", "X \"a;b\";Y\n", {{"X \"a;b\"", "Y"}}},
        SplitCase{"DoubledQuoteInString", "X 'it''s;';Y\n", {{"X 'it''s;'", "Y"}}},
        SplitCase{"SemicolonInChannelList", "R (@0:3;8);Y\n", {{"R (@0:3;8)", "Y"}}},
        SplitCase{"NestedParentheses", "R ((1;2);3);Y\n", {{"R ((1;2);3)", "Y"}}},
        SplitCase{"DefiniteBlockHidesItsSemicolonsNotItsLineEnd", "X #15a;b\nc;Y\n", {{"X #15a;b"}, {"c", "Y"}}},
        SplitCase{"ZeroLengthBlock", "X #10;Y\n", {{"X #10", "Y"}}},
        SplitCase{"IndefiniteBlockEndsWithTheLine", "X #0a;b\nY\n", {{"X #0a;b"}, {"Y"}}},
        SplitCase{"NonDecimalNumberIsNoBlock", "X #H1F;Y\n", {{"X #H1F", "Y"}}},
        SplitCase{"MalformedBlockLength", "X #3ab;c\n", {{"X #3ab", "c"}}},
        SplitCase{"UnclosedStringEndsWithTheLine", "X \"ab;c\nY\n", {{"X \"ab;c"}, {"Y"}}},
        SplitCase{"UnclosedListEndsWithTheLine", "R (@1;\nY\n", {{"R (@1;"}, {"Y"}}},
        SplitCase{"NulAndBinaryStayInTheUnit",
                  std::string("\0\xff*IDN?;A\n", 10),
                  {{std::string("\0\xff*IDN?", 7), "A"}}}));

TEST(MessageSplitter, KeepsHalfALineUntilItsEnd) {
  MessageSplitter splitter;
  EXPECT_EQ(splitter.Feed("*ID"), 3u);
  EXPECT_FALSE(splitter.HasMessage());
  // Three of the seven bytes are taken, "N?\n"; the caller has to offer "NEXT" again.
  EXPECT_EQ(splitter.Feed("N?\nNEXT"), 3u);
  ASSERT_TRUE(splitter.HasMessage());
  EXPECT_EQ(splitter.Message(), "*IDN?");
  // Nothing more is taken until the message is done with.
  EXPECT_EQ(splitter.Feed("NEXT"), 0u);
  splitter.NextMessage();
  EXPECT_EQ(splitter.Feed("NEXT"), 4u);
  EXPECT_FALSE(splitter.HasMessage());
  EXPECT_EQ(splitter.BufferedBytes(), 4u);
}

// (length of the line before its terminator, terminator, kept)
struct LengthCase {
  size_t length;
  const char* terminator;
  bool kept;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.length << " bytes " << (std::string(c.terminator) == "\r\n" ? "CRLF" : "LF");
}

class LineLength : public testing::TestWithParam<LengthCase> {};

// The buffer may hold 65537 bytes, one over the limit. 65536 bytes and "\r\n" fill it, and
// dropping the "\r" brings the message back within the limit. With 65537 bytes before a "\n" the
// last byte is no "\r", so the size check at the line end discards the message; before "\r\n" the
// "\r" itself finds no room.
TEST_P(LineLength, AtMost64KiBIsKeptAndLongerIsDiscarded) {
  const LengthCase& c = GetParam();
  MessageSplitter splitter;
  const std::string line = std::string(c.length, 'A') + c.terminator + "*IDN?\n";
  std::string_view rest = line;
  rest.remove_prefix(splitter.Feed(rest));
  ASSERT_TRUE(splitter.HasMessage());
  EXPECT_EQ(splitter.Overflowed(), !c.kept);
  EXPECT_EQ(splitter.Message().size(), c.kept ? c.length : 0u);
  splitter.NextMessage();
  // The overlong line was consumed to its end, so the remaining bytes start exactly at "*IDN?",
  // and NextMessage has dropped the overflow mark.
  rest.remove_prefix(splitter.Feed(rest));
  ASSERT_TRUE(splitter.HasMessage());
  EXPECT_FALSE(splitter.Overflowed());
  EXPECT_EQ(splitter.Message(), "*IDN?");
}

INSTANTIATE_TEST_SUITE_P(Limits, LineLength,
                         testing::Values(LengthCase{kMaxMessageBytes, "\n", true},
                                         LengthCase{kMaxMessageBytes, "\r\n", true},
                                         LengthCase{kMaxMessageBytes + 1, "\n", false},
                                         LengthCase{kMaxMessageBytes + 1, "\r\n", false},
                                         LengthCase{4 * kMaxMessageBytes, "\n", false}));

TEST(MessageSplitter, StaysBoundedThroughALineOfMegabytes) {
  MessageSplitter splitter;
  const std::string chunk(4096, 'X');
  for (int i = 0; i < 1024; ++i) {  // 4 MiB without a line end
    // Discarded bytes count as taken too; otherwise a caller would offer them for ever.
    ASSERT_EQ(splitter.Feed(chunk), chunk.size());
    ASSERT_LE(splitter.BufferedBytes(), kMaxMessageBytes + 1);
  }
  EXPECT_EQ(splitter.Feed("\n"), 1u);
  EXPECT_TRUE(splitter.Overflowed());
  EXPECT_EQ(splitter.BufferedBytes(), 0u);
}

TEST(MessageSplitter, ABlockHeaderNeverTakesTheLinesAfterIt) {
  // A header of a gigabyte, then a line that must still be carried out.
  MessageSplitter splitter;
  // The first 9 says that nine length digits follow, which gives a block of 999999999 bytes. The
  // "\n" comes while the scanner still waits for that data and must end the message all the same.
  const std::string stream = "AVER:COUN #9999999999\n*IDN?\n";
  std::string_view rest = stream;
  rest.remove_prefix(splitter.Feed(rest));
  ASSERT_TRUE(splitter.HasMessage());
  EXPECT_EQ(splitter.Message(), "AVER:COUN #9999999999");
  splitter.NextMessage();
  rest.remove_prefix(splitter.Feed(rest));
  ASSERT_TRUE(splitter.HasMessage());
  EXPECT_EQ(splitter.Message(), "*IDN?");
}

}  // namespace
