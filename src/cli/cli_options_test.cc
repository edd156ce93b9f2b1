// The control-code list of adc786 scan: what it accepts and what it refuses.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ListCase {
  const char* text;
  std::vector<uint32_t> codes;  // empty: refused
};

// The text between brackets, so that an empty one or its blanks show.
void PrintTo(const ListCase& c, std::ostream* os) { *os << "[" << c.text << "]"; }

class CodeListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(CodeListTest, ParsesOrRefusesWithAReason) {
  // Starts with a code no list can yield, so a parse that failed to clear the vector would show.
  std::vector<uint32_t> codes{99};
  std::string error;
  const bool ok = ParseCodeList(GetParam().text, codes, error);
  // An empty expected list stands for a refusal, which works because no accepted text yields zero
  // codes.
  EXPECT_EQ(ok, !GetParam().codes.empty()) << GetParam().text;
  if (ok) {
    EXPECT_EQ(codes, GetParam().codes);
    EXPECT_EQ(error, "");
  } else {
    EXPECT_NE(error, "") << GetParam().text;
  }
}

// Both ends are included, so Run(0, 31) gives the 32 codes that exactly fill a scan.
std::vector<uint32_t> Run(uint32_t first, uint32_t last) {
  std::vector<uint32_t> codes;
  for (uint32_t c = first; c <= last; ++c) codes.push_back(c);
  return codes;
}

// The accepted lists show that order and repeats are kept ("31,0,16", "3,3") and that a range may
// hold a single code ("4-4"). Among the refused, "0-31,0" goes one code past the limit, and
// "99999999999" is too big for 32 bits, so it would slip through if its value wrapped to a small
// one.
INSTANTIATE_TEST_SUITE_P(
    Lists, CodeListTest,
    ::testing::Values(ListCase{"0-3,8", {0, 1, 2, 3, 8}}, ListCase{"5", {5}},
                      ListCase{"31,0,16", {31, 0, 16}}, ListCase{"4-4", {4}},
                      ListCase{"0-31", Run(0, 31)}, ListCase{"3,3", {3, 3}}, ListCase{"", {}},
                      ListCase{"32", {}}, ListCase{"3-1", {}}, ListCase{"0-", {}},
                      ListCase{"1,,2", {}}, ListCase{"1,", {}}, ListCase{" 1", {}},
                      ListCase{"1 2", {}}, ListCase{"-1", {}}, ListCase{"0-31,0", {}},
                      ListCase{"00001", {}}, ListCase{"a", {}}, ListCase{"99999999999", {}}));

// The reason points at the text that is wrong, from where it starts.
TEST(CodeList, TheReasonPointsAtTheOffendingText) {
  // Messages are compared whole, quoted remainder included. In "1 2" the code 1 has been read, so
  // the quote begins at the blank where a comma was due; in "4-40" it begins after the dash, at
  // the range's end.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"32", "expected a control code 0..31 at \"32\""},
      {"00001", "expected a control code 0..31 at \"00001\""},
      {"0,99999999999", "expected a control code 0..31 at \"99999999999\""},
      {"1,x", "expected a control code 0..31 at \"x\""},
      {"1 2", "expected a comma between codes at \" 2\""},
      {"4-40", "expected a range such as 0-3, ending at a code 0..31 no lower than its start, at \"40\""},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> codes;
    std::string error;
    EXPECT_FALSE(ParseCodeList(c.text, codes, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
