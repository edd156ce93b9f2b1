// Parameters: numbers and their words, ranges and rounding, the data types
// a command refuses, channel lists and FORMat.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scpi/testing_lines.h"

namespace {

// One row of a table: the unit to parse and what must come back. Rows that expect an error leave
// kind and value at their defaults, which are not compared; rows with a kind other than kValue
// leave out the value for the same reason.
struct NumberCase {
  const char* unit;
  ScpiError error;  // kNoError: the command parsed, with kind and value
  NumberKind kind = NumberKind::kValue;
  double value = 0.0;
};

// Runs a table of units and names the unit in each failure message. An error row must match both
// the result and the error code, and then ends, as there is no command to compare.
void ExpectNumbers(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    const ParsedUnit unit = ParseOne(c.unit);
    if (c.error != ScpiError::kNoError) {
      EXPECT_EQ(unit.result, UnitResult::kError) << c.unit;
      EXPECT_EQ(unit.error, c.error) << c.unit;
      continue;
    }
    // A failed ASSERT returns from this helper, so the remaining rows are not run; a failed EXPECT
    // lets them go on. The command's fields mean something only once the result is kCommand.
    ASSERT_EQ(unit.result, UnitResult::kCommand) << c.unit << " gave " << static_cast<int>(unit.error);
    EXPECT_EQ(unit.command.number.kind, c.kind) << c.unit;
    if (c.kind == NumberKind::kValue) {
      // Compared without a tolerance, so a conversion that rounds differently from the literal in
      // the table fails the row.
      EXPECT_EQ(unit.command.number.value, c.value) << c.unit;
    }
  }
}

constexpr ScpiError kOk = ScpiError::kNoError;

// 2.5 becomes 3 because std::round takes halves away from zero, and 256.4 is accepted because it
// is rounded to 256 before the range is checked. #Q17 is 1 * 8 + 7 = 15 and #B101 is 4 + 1 = 5.
// The row with many zeros shows that the length of a number does not matter, and the one with a
// tab and "\r" that blanks on both sides are skipped.
TEST(Numbers, DecimalAndNonDecimalFormsRoundToTheCount) {
  ExpectNumbers({
      {"AVER:COUN 16", kOk, NumberKind::kValue, 16},
      {"AVER:COUN +1.6E1", kOk, NumberKind::kValue, 16},
      {"AVER:COUN .5e1", kOk, NumberKind::kValue, 5},
      {"AVER:COUN 16.", kOk, NumberKind::kValue, 16},
      {"AVER:COUN 2.5", kOk, NumberKind::kValue, 3},
      {"AVER:COUN 256.4", kOk, NumberKind::kValue, 256},
      {"AVER:COUN #H10", kOk, NumberKind::kValue, 16},
      {"AVER:COUN #hff", kOk, NumberKind::kValue, 255},
      {"AVER:COUN #Q17", kOk, NumberKind::kValue, 15},
      {"AVER:COUN #B101", kOk, NumberKind::kValue, 5},
      {"AVER:COUN \t 16 \r", kOk, NumberKind::kValue, 16},
      {"AVER:COUN 0000000000000000000000000000000016", kOk, NumberKind::kValue, 16},
  });
}

// Rounding before the range check works both ways: 0.4 becomes 0 and is refused by AVER:COUN,
// while -0.2 becomes 0 and is accepted by *ESE. VOLT:RANG:LOW takes its two values and nothing
// between, so -2.5 is an illegal value, not one out of range. TRIG:TIM excludes 0 but takes 1e-9,
// and its MIN comes back as a kind without a number. For TRIG:COUN, 9.9E37 and above mean
// infinity, while 4294967296 is merely one too many.
TEST(Numbers, WordsAndRangesOfEachCommand) {
  ExpectNumbers({
      {"AVER:COUN MIN", kOk, NumberKind::kValue, 1},
      {"AVER:COUN maximum", kOk, NumberKind::kValue, 256},
      {"AVER:COUN DEF", kOk, NumberKind::kDefault},
      {"AVER:COUN 0", ScpiError::kDataOutOfRange},
      {"AVER:COUN 0.4", ScpiError::kDataOutOfRange},
      {"AVER:COUN 257", ScpiError::kDataOutOfRange},
      {"AVER:COUN -3", ScpiError::kDataOutOfRange},
      {"AVER:COUN INF", ScpiError::kInvalidCharacterData},
      {"*ESE 255", kOk, NumberKind::kValue, 255},
      {"*ESE -0.2", kOk, NumberKind::kValue, 0},
      {"*ESE 256", ScpiError::kDataOutOfRange},
      {"*ESE MAX", ScpiError::kDataTypeError},  // *ESE takes numbers only
      {"VOLT:RANG:LOW -5", kOk, NumberKind::kValue, -5},
      {"VOLT:RANG:LOW -5.0E0", kOk, NumberKind::kValue, -5},
      {"VOLT:RANG:LOW 0", kOk, NumberKind::kValue, 0},
      {"VOLT:RANG:LOW -0", kOk, NumberKind::kValue, 0},
      {"VOLT:RANG:LOW MIN", kOk, NumberKind::kValue, -5},
      {"VOLT:RANG:LOW MAX", kOk, NumberKind::kValue, 0},
      {"VOLT:RANG:LOW DEF", kOk, NumberKind::kDefault},
      {"VOLT:RANG:LOW 3", ScpiError::kIllegalParameterValue},
      {"VOLT:RANG:LOW -2.5", ScpiError::kIllegalParameterValue},
      {"ROUT:CHAN:DEL 0.001", kOk, NumberKind::kValue, 0.001},
      {"ROUT:CHAN:DEL 0", kOk, NumberKind::kValue, 0},
      {"ROUT:CHAN:DEL MIN", kOk, NumberKind::kValue, 0},
      {"ROUT:CHAN:DEL MAX", kOk, NumberKind::kValue, 4294967.295},
      {"ROUT:CHAN:DEL -0.001", ScpiError::kDataOutOfRange},
      {"ROUT:CHAN:DEL 4294967.296", ScpiError::kDataOutOfRange},
      {"TRIG:TIM 0.01", kOk, NumberKind::kValue, 0.01},
      {"TRIG:TIM 1e-9", kOk, NumberKind::kValue, 1e-9},
      {"TRIG:TIM MIN", kOk, NumberKind::kMinimum},
      {"TRIG:TIM DEF", kOk, NumberKind::kDefault},
      {"TRIG:TIM 0", ScpiError::kDataOutOfRange},
      {"TRIG:TIM MAX", kOk, NumberKind::kValue, 4294967.295},
      {"TRIG:COUN 100", kOk, NumberKind::kValue, 100},
      {"TRIG:COUN 4294967295", kOk, NumberKind::kValue, 4294967295.0},
      {"TRIG:COUN INF", kOk, NumberKind::kInfinity},
      {"TRIG:COUN Infinity", kOk, NumberKind::kInfinity},
      {"TRIG:COUN 9.9E37", kOk, NumberKind::kInfinity},
      {"TRIG:COUN 1e300", kOk, NumberKind::kInfinity},
      {"TRIG:COUN MIN", kOk, NumberKind::kValue, 1},
      {"TRIG:COUN 0", ScpiError::kDataOutOfRange},
      {"TRIG:COUN 4294967296", ScpiError::kDataOutOfRange},
      {"DATA:REM? 10", kOk, NumberKind::kValue, 10},
      {"DATA:REM? MAX", kOk, NumberKind::kValue, 4294967295.0},
      {"DATA:REM? 0", ScpiError::kDataOutOfRange},
  });
}

// The faults come from the lexer, from the count and type checks, and from the header lookup, so
// the rows also fix which one wins. "#5ab" has a broken length, yet is reported as a block that is
// not allowed; "#9999999999" claims 999999999 bytes that are not there and gets the same answer.
// ABCDEFGHIJKLM has 13 letters, one over the limit. 1e400 does not fit a double, so it is out of
// range whatever the command's own limits are.
TEST(Numbers, MalformedOrMistypedParameters) {
  ExpectNumbers({
      {"AVER:COUN", ScpiError::kMissingParameter},
      {"DATA:REM?", ScpiError::kMissingParameter},
      {"AVER:COUN 1,2", ScpiError::kParameterNotAllowed},
      {"*RST 1", ScpiError::kParameterNotAllowed},
      {"*ESE? 1", ScpiError::kParameterNotAllowed},
      {"AVER:COUN FOO", ScpiError::kInvalidCharacterData},
      {"AVER:COUN ABCDEFGHIJKLM", ScpiError::kCharacterDataTooLong},
      {"AVER:COUN \"4\"", ScpiError::kDataTypeError},
      {"AVER:COUN (@1)", ScpiError::kDataTypeError},
      {"AVER:COUN (1+2)", ScpiError::kDataTypeError},
      {"AVER:COUN #15abcde", ScpiError::kBlockDataNotAllowed},
      {"AVER:COUN #0abc", ScpiError::kBlockDataNotAllowed},
      {"AVER:COUN #9999999999", ScpiError::kBlockDataNotAllowed},
      {"AVER:COUN 4V", ScpiError::kSuffixNotAllowed},
      {"AVER:COUN 4 V", ScpiError::kSuffixNotAllowed},
      {"AVER:COUN 4 5", ScpiError::kInvalidSeparator},
      {"AVER:COUN 4,", ScpiError::kSyntaxError},
      {"AVER:COUN ,4", ScpiError::kSyntaxError},
      {"AVER:COUN 1.2.3", ScpiError::kInvalidCharacterInNumber},
      {"AVER:COUN 1e", ScpiError::kInvalidCharacterInNumber},
      {"AVER:COUN -", ScpiError::kInvalidCharacterInNumber},
      {"AVER:COUN .", ScpiError::kInvalidCharacterInNumber},
      {"AVER:COUN #Q19", ScpiError::kInvalidCharacterInNumber},
      {"AVER:COUN #H", ScpiError::kInvalidCharacterInNumber},
      {"AVER:COUN 1e400", ScpiError::kDataOutOfRange},
      {"AVER:COUN #5ab", ScpiError::kBlockDataNotAllowed},
      {"AVER:COUN #x", ScpiError::kSyntaxError},
      {"AVER:COUN 'x", ScpiError::kInvalidStringData},
      {"AVER:COUN (1", ScpiError::kInvalidExpression},
      {"AVER:COUN \x7f", ScpiError::kInvalidCharacter},
      {"AVER:COUN 4\x01", ScpiError::kInvalidCharacter},
      // An undefined header comes before its parameters' faults.
      {"AVER:COUNTS 1.2.3", ScpiError::kUndefinedHeader},
  });
}

// Suffixes match in either case, and the value is scaled before it is checked: -5000 mV becomes -5
// and is one of the two values allowed, and 0 ms is still the excluded 0. A suffix of the wrong
// unit is refused even when the number alone would pass, as in "-5 S". Commands without a unit
// answer kSuffixNotAllowed instead. In "10 ms ms" the first "ms" is the suffix and the second is
// an element without a comma before it.
TEST(Numbers, UnitSuffixesWithAndWithoutABlank) {
  ExpectNumbers({
      {"TRIG:TIM 10 ms", kOk, NumberKind::kValue, 0.01},
      {"TRIG:TIM 0.001S", kOk, NumberKind::kValue, 0.001},
      {"TRIG:TIM 250us", kOk, NumberKind::kValue, 0.00025},
      {"TRIG:TIM 2 s", kOk, NumberKind::kValue, 2},
      {"ROUT:CHAN:DEL 150 MS", kOk, NumberKind::kValue, 0.15},
      {"VOLT:RANG:LOW -5 V", kOk, NumberKind::kValue, -5},
      {"VOLT:RANG:LOW -5000mV", kOk, NumberKind::kValue, -5},
      {"VOLT:RANG:LOW 0 V", kOk, NumberKind::kValue, 0},
      {"TRIG:TIM 10 V", ScpiError::kInvalidSuffix},
      {"VOLT:RANG:LOW -5 S", ScpiError::kInvalidSuffix},
      {"TRIG:TIM 10 ms ms", ScpiError::kInvalidSeparator},
      {"TRIG:TIM 0 ms", ScpiError::kDataOutOfRange},
      {"TRIG:COUN 5 S", ScpiError::kSuffixNotAllowed},
      {"*ESE 4V", ScpiError::kSuffixNotAllowed},
  });
}

// A query has its own parameter form, which may differ from that of the setting: TRIG:COUN takes
// INF, but its query does not. Numbers are refused as the wrong type, since these queries take
// words alone, and a second word is one parameter too many.
TEST(Numbers, SettingsQueriesTakeMinMaxAndDefault) {
  ExpectNumbers({
      {"TRIG:TIM? MIN", kOk, NumberKind::kMinimum},
      {"TRIG:TIM? MAX", kOk, NumberKind::kValue, 4294967.295},
      {"TRIG:TIM? DEF", kOk, NumberKind::kDefault},
      {"AVER:COUN? MAX", kOk, NumberKind::kValue, 256},
      {"AVER:COUN? minimum", kOk, NumberKind::kValue, 1},
      {"VOLT:RANG:LOW? MIN", kOk, NumberKind::kValue, -5},
      {"ROUT:CHAN:DEL? MAX", kOk, NumberKind::kValue, 4294967.295},
      {"TRIG:COUN? MAX", kOk, NumberKind::kValue, 4294967295.0},
      {"TRIG:COUN? INF", ScpiError::kInvalidCharacterData},
      {"AVER:COUN? 5", ScpiError::kDataTypeError},
      {"AVER:COUN? MIN,MAX", ScpiError::kParameterNotAllowed},
  });
  // Only the presence of a parameter sets given, so it tells a plain query of the setting from one
  // that asks for a limit.
  EXPECT_FALSE(ParseOne("AVER:COUN?").command.given);
  EXPECT_TRUE(ParseOne("AVER:COUN? MAX").command.given);
}

// One unit for each wording: a plain range, a range whose minimum is excluded, and a choice of two
// values. 4294967.295 has ten significant digits, just as many as the text prints, so it appears
// in full.
TEST(Numbers, OutOfRangeNamesTheRange) {
  EXPECT_EQ(ParseOne("AVER:COUN 0").detail, "1 to 256");
  EXPECT_EQ(ParseOne("TRIG:TIM 0").detail, "above 0 up to 4294967.295");
  EXPECT_EQ(ParseOne("VOLT:RANG:LOW 1").detail, "-5 or 0");
}

// The codes are listed in the order the list must give them, repeats included. They are empty for
// error rows, and also for commands that parse without a channel list.
struct ChannelCase {
  const char* unit;
  ScpiError error;
  std::vector<int> codes;
};

// A range may run down as well as up, and repeated codes are kept: (@5,5,2:2) gives 5, 5, 2. The
// limit is 32 codes, so (@0:31) fits and (@0:31,0) has one too many. MEAS? takes a single code, so
// (@1:2) is refused though both codes exist. Leading zeros are harmless, while a number of twenty
// nines must be refused rather than wrap round into the range.
TEST(ChannelLists, CodesRangesAndTheirLimits) {
  std::vector<int> all;
  // The 32 codes from 0 to 31, used as they are for (@0:31) and reversed for (@31:0).
  for (int code = 0; code <= 31; ++code) all.push_back(code);
  const std::vector<ChannelCase> cases = {
      {"ROUT:SCAN (@0:3,8)", kOk, {0, 1, 2, 3, 8}},
      {"ROUT:SCAN (@3:0)", kOk, {3, 2, 1, 0}},
      {"ROUT:SCAN (@5,5,2:2)", kOk, {5, 5, 2}},
      {"ROUT:SCAN (@ 1 : 3 , 31 )", kOk, {1, 2, 3, 31}},
      {"ROUT:SCAN (@0000000000000000000007)", kOk, {7}},
      {"ROUT:SCAN (@0:31)", kOk, all},
      {"ROUT:SCAN (@31:0)", kOk, std::vector<int>(all.rbegin(), all.rend())},
      {"MEAS? (@5)", kOk, {5}},
      {"ROUT:SCAN (@0:31,0)", ScpiError::kDataOutOfRange, {}},
      {"ROUT:SCAN (@32)", ScpiError::kDataOutOfRange, {}},
      {"ROUT:SCAN (@0:32)", ScpiError::kDataOutOfRange, {}},
      {"ROUT:SCAN (@99999999999999999999)", ScpiError::kDataOutOfRange, {}},
      {"ROUT:SCAN (@)", ScpiError::kDataOutOfRange, {}},
      {"MEAS? (@1,2)", ScpiError::kDataOutOfRange, {}},
      {"MEAS? (@1:2)", ScpiError::kDataOutOfRange, {}},
      {"ROUT:SCAN (@1,)", ScpiError::kInvalidExpression, {}},
      {"ROUT:SCAN (@,1)", ScpiError::kInvalidExpression, {}},
      {"ROUT:SCAN (@a)", ScpiError::kInvalidExpression, {}},
      {"ROUT:SCAN (@1:2:3)", ScpiError::kInvalidExpression, {}},
      {"ROUT:SCAN (@-1)", ScpiError::kInvalidExpression, {}},
      {"ROUT:SCAN (@(1))", ScpiError::kInvalidExpression, {}},
      {"ROUT:SCAN (@1 2)", ScpiError::kInvalidExpression, {}},
      {"ROUT:SCAN (@1", ScpiError::kInvalidExpression, {}},
      {"ROUT:SCAN (1)", ScpiError::kDataTypeError, {}},
      {"ROUT:SCAN 3", ScpiError::kDataTypeError, {}},
      {"MEAS? 5", ScpiError::kDataTypeError, {}},
      {"ROUT:SCAN", ScpiError::kMissingParameter, {}},
      {"MEAS?", kOk, {}},
      {"CONF (@2:4)", kOk, {2, 3, 4}},
      {"CONF:VOLT:DC", kOk, {}},
      // Every code of a range is checked, its last as its first.
      {"ROUT:SCAN (@31:33)", ScpiError::kDataOutOfRange, {}},
      {"ROUT:SCAN (@33:31)", ScpiError::kDataOutOfRange, {}},
      {"ROUT:SCAN (@0,31:32)", ScpiError::kDataOutOfRange, {}},
      {"ROUT:SCAN (@1),(@2)", ScpiError::kParameterNotAllowed, {}},
      {"ROUT:SCAN? (@1)", ScpiError::kParameterNotAllowed, {}},
  };
  for (const ChannelCase& c : cases) {
    const ParsedUnit unit = ParseOne(c.unit);
    if (c.error != kOk) {
      EXPECT_EQ(unit.error, c.error) << c.unit;
      continue;
    }
    ASSERT_EQ(unit.result, UnitResult::kCommand) << c.unit << " gave " << static_cast<int>(unit.error);
    const ChannelList& list = unit.command.channels;
    // Entries from count onwards are not part of the list, so only those before it are copied.
    // Comparing vectors checks the length too: a missing or an extra code fails.
    EXPECT_EQ(std::vector<int>(list.codes.begin(), list.codes.begin() + list.count), c.codes) << c.unit;
  }
}

// The format is compared only when the unit is expected to parse.
struct FormatCase {
  const char* unit;
  ScpiError error;
  DataFormat format = DataFormat::kAscii;
};

// The length is compared as a number, so 6.4e1 is as good as 64, and REAL without a length gives
// the same format. ASC takes no length, so "ASC,9" has a parameter too many even though REAL may
// have two. "ASCI" is neither the short nor the long form of the word, and is refused.
TEST(Format, AsciiOrReal64Only) {
  const std::vector<FormatCase> cases = {
      {"FORM ASC", kOk, DataFormat::kAscii},           {"FORM:DATA ascii", kOk, DataFormat::kAscii},
      {"FORM REAL", kOk, DataFormat::kReal64},         {"FORM REAL,64", kOk, DataFormat::kReal64},
      {"form real , 6.4e1", kOk, DataFormat::kReal64}, {"FORM REAL,32", ScpiError::kIllegalParameterValue},
      {"FORM ASC,9", ScpiError::kParameterNotAllowed}, {"FORM REAL,64,1", ScpiError::kParameterNotAllowed},
      {"FORM BIN", ScpiError::kInvalidCharacterData},  {"FORM ASCI", ScpiError::kInvalidCharacterData},
      {"FORM 3", ScpiError::kDataTypeError},           {"FORM REAL,ASC", ScpiError::kDataTypeError},
      {"FORM", ScpiError::kMissingParameter},          {"FORM? ASC", ScpiError::kParameterNotAllowed},
  };
  for (const FormatCase& c : cases) {
    const ParsedUnit unit = ParseOne(c.unit);
    if (c.error != kOk) {
      EXPECT_EQ(unit.error, c.error) << c.unit;
      continue;
    }
    ASSERT_EQ(unit.result, UnitResult::kCommand) << c.unit << " gave " << static_cast<int>(unit.error);
    EXPECT_EQ(unit.command.format, c.format) << c.unit;
  }
}

}  // namespace
