// Headers: long and short forms, case, optional nodes, common commands,
// the header path of compound messages, and the header errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scpi/testing_lines.h"

namespace {

// One expected string for each unit of the line, in order: the pattern as the table spells it,
// with "?" for a query, the error number for a refused unit, or "" for an empty one.
struct LineCase {
  const char* line;
  std::vector<std::string> outcomes;
};

// Adds the "\n" without which a line is never carried out, so cases leave it off. The line is read
// as a C string, so one holding a NUL would be cut short here and has to be tested separately. A
// failing case does not stop the ones after it.
void ExpectOutcomes(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) EXPECT_EQ(Outcomes(std::string(c.line) + "\n"), c.outcomes) << c.line;
}

// The "?" is part of the names of commands that have only a query form. The range has both forms,
// so its tests add the "?" themselves.
const std::string kErrorNext = "SYSTem:ERRor[:NEXT]?";
const std::string kRangeLower = "[SENSe:]VOLTage[:DC]:RANGe:LOWer";
const std::string kMeasure = "MEASure[:VOLTage][:DC]?";

TEST(Headers, LongAndShortFormsInAnyCase) {
  ExpectOutcomes({
      {"SYSTem:ERRor?", {kErrorNext}},
      {"SYST:ERR?", {kErrorNext}},
      {"syst:err:next?", {kErrorNext}},
      {"System:Error:Next?", {kErrorNext}},
      {"SYSTEM:ERROR:NEXT?", {kErrorNext}},
      {"SYST:ERR:COUN?", {"SYSTem:ERRor:COUNt?"}},
      {"stat:oper:cond?", {"STATus:OPERation:CONDition?"}},
      {"ROUT:CHAN:DEL 0.5", {"ROUTe:CHANnel:DELay"}},
      // Only the two forms match, nothing between or shorter.
      {"SYSTE:ERR?", {"-113"}},
      {"SYS:ERR?", {"-113"}},
      {"SYST:ERRO?", {"-113"}},
      {"SYSTEMS:ERR?", {"-113"}},
  });
}

// Leaving out is allowed only for bracketed nodes, and the rest must keep their order:
// MEAS:DC:VOLT? has known nodes the wrong way round, and SENS:RANG:LOW drops VOLTage, which is not
// optional. Both are undefined headers.
TEST(Headers, OptionalNodesMayBeLeftOutButNotReordered) {
  ExpectOutcomes({
      {"VOLT:RANG:LOW 0", {kRangeLower}},
      {"SENS:VOLT:DC:RANG:LOW 0", {kRangeLower}},
      {"sense:voltage:range:lower -5", {kRangeLower}},
      {"VOLT:DC:RANG:LOW?", {kRangeLower + "?"}},
      {"MEAS? (@1)", {kMeasure}},
      {"MEAS:VOLT? (@1)", {kMeasure}},
      {"MEAS:DC? (@1)", {kMeasure}},
      {"MEAS:VOLT:DC? (@1)", {kMeasure}},
      {"MEAS:DC:VOLT? (@1)", {"-113"}},
      {"SENS:RANG:LOW 0", {"-113"}},
      {"INIT", {"INITiate[:IMMediate]"}},
      {"INIT:IMM", {"INITiate[:IMMediate]"}},
      {"FORM ASC", {"FORMat[:DATA]"}},
      {"FORM:DATA REAL,64", {"FORMat[:DATA]"}},
      {"CAL?", {"CALibration[:ALL]?"}},
      {"CAL:ALL?", {"CALibration[:ALL]?"}},
      {"AVER:COUN?", {"[SENSe:]AVERage:COUNt?"}},
  });
}

// A form that a command lacks counts as an unknown header, not as a wrong parameter: *RST? and
// DATA:POIN without its "?" both give -113.
TEST(Headers, CommonCommandsAndQueryForms) {
  ExpectOutcomes({
      {"*idn?", {"*IDN?"}},
      {"*IDN", {"-113"}},
      {"*RST", {"*RST"}},
      {"*RST?", {"-113"}},
      {"*OPC", {"*OPC"}},
      {"*OPC?", {"*OPC?"}},
      {"*ESE 16", {"*ESE"}},
      {"*ESE?", {"*ESE?"}},
      {"*ESR?", {"*ESR?"}},
      {"*STB?", {"*STB?"}},
      {"*TST?", {"*TST?"}},
      {"*CLS", {"*CLS"}},
      {"*WAI", {"*WAI"}},
      {"*XYZ", {"-113"}},
      {"*ESE16", {"-113"}},  // no blank: the mnemonic is ESE16
      {"DATA:POIN?", {"DATA:POINts?"}},
      {"DATA:POIN", {"-113"}},
      {"ABOR", {"ABORt"}},
      {"ABOR?", {"-113"}},
      {"FETC?", {"FETCh?"}},
      {"SYST:VERS?", {"SYSTem:VERSion?"}},
  });
}

// The path is made of the nodes actually sent, less the last one. SYST:ERR? leaves out NEXT, so it
// leaves SYSTem and a following COUN? is unknown, while SYST:ERR:COUN? leaves SYSTem:ERRor, where
// NEXT? is found. Likewise MEAS? leaves the root and can be repeated, but after MEAS:VOLT? a
// second MEAS? is looked for below MEASure.
TEST(Headers, CompoundUnitsContinueAtThePreviousHeadersNode) {
  ExpectOutcomes({
      {"TRIG:TIM 0.01;COUN 100", {"TRIGger:TIMer", "TRIGger:COUNt"}},
      {"SYST:ERR?;ERR:COUN?", {kErrorNext, "SYSTem:ERRor:COUNt?"}},
      {"SYST:ERR?;COUN?", {kErrorNext, "-113"}},  // the node is SYSTem
      {"SYST:ERR?;VERS?", {kErrorNext, "SYSTem:VERSion?"}},
      {"SYST:ERR:COUN?;NEXT?", {"SYSTem:ERRor:COUNt?", kErrorNext}},
      {"SENS:AVER:COUN 4;COUN?", {"[SENSe:]AVERage:COUNt", "[SENSe:]AVERage:COUNt?"}},
      {"SENS:VOLT:RANG:LOW 0;LOW?", {kRangeLower, kRangeLower + "?"}},
      {"ROUT:SCAN (@1);CHAN:DEL 0.5", {"ROUTe:SCAN", "ROUTe:CHANnel:DELay"}},
      // Common commands leave the node alone.
      {"TRIG:TIM 1;*OPC;COUN 3", {"TRIGger:TIMer", "*OPC", "TRIGger:COUNt"}},
      // A leading colon goes back to the root.
      {"TRIG:COUN 3;:ABOR", {"TRIGger:COUNt", "ABORt"}},
      {"TRIG:COUN 3;ABOR", {"TRIGger:COUNt", "-113"}},
      {"MEAS? (@1);MEAS? (@2)", {kMeasure, kMeasure}},
      {"MEAS:VOLT? (@1);MEAS? (@2)", {kMeasure, "-113"}},
      {"MEAS:VOLT? (@1);:MEAS? (@2)", {kMeasure, kMeasure}},
      {":SYST:ERR?;:SYST:ERR?", {kErrorNext, kErrorNext}},
      // An unknown header keeps the node; a known one with a wrong
      // parameter moves it.
      {"TRIG:TIM 1;FOO 2;COUN 3", {"TRIGger:TIMer", "-113", "TRIGger:COUNt"}},
      {"TRIG:TIM -1;COUN 3", {"-222", "TRIGger:COUNt"}},
      {"*IDN?;;*IDN?", {"*IDN?", "", "*IDN?"}},
  });
}

// The same COUN that works after ";" fails after "\n", because the path does not carry over to the
// next line.
TEST(Headers, EachLineStartsAtTheRoot) {
  EXPECT_EQ(Outcomes("TRIG:TIM 1\nCOUN 3\n"), (std::vector<std::string>{"TRIGger:TIMer", "-113"}));
}

TEST(Headers, UndefinedHeaderNamesTheHeaderAsItResolved) {
  const std::vector<ParsedUnit> units = ParseText("TRIG:COUN 3;ABOR?\n");
  // The size is asserted first because the checks below index the second unit.
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1].error, ScpiError::kUndefinedHeader);
  // The detail shows why the header failed: the inherited node is spelt as in the pattern, TRIGger
  // though TRIG was sent, and the client's own word follows unchanged.
  EXPECT_EQ(units[1].detail, "TRIGger:ABOR?");
}

// The order of the checks shows in the numbers. Thirteen letters are too long for a mnemonic
// (-112), while twelve are allowed and merely unknown (-113); a foreign character gives -101 even
// after a complete header.
TEST(Headers, MalformedHeadersGiveTheirCommandErrors) {
  ExpectOutcomes({
      {"SYST:ERR?X", {"-111"}},
      {"AVER:COUN,4", {"-111"}},
      {"SYST::ERR?", {"-102"}},
      {"SYST:", {"-102"}},
      {":", {"-102"}},
      {"*", {"-102"}},
      {"123", {"-102"}},
      {"?", {"-102"}},
      {"ABCDEFGHIJKLM", {"-112"}},
      {"ABCDEFGHIJKL", {"-113"}},
      {"A:B:C:D:E:F:G:H:I", {"-113"}},
      {"\x01*IDN?", {"-101"}},
      {"*IDN?\x01", {"-101"}},
      {"\xff\xfe", {"-101"}},
      {"SYST:\x80RR?", {"-101"}},
  });
  // NUL inside a line, as the splitter hands it on.
  EXPECT_EQ(Outcomes(std::string("\0*IDN?;*IDN?\n", 13)), (std::vector<std::string>{"-101", "*IDN?"}));
  // The explicit lengths, 13 and 7, keep the NULs in the strings. The case above shows that a bad
  // unit does not take the next one with it; here the NUL follows a whole header, and the unit is
  // still refused.
  EXPECT_EQ(Outcomes(std::string("*IDN?\0\n", 7)), (std::vector<std::string>{"-101"}));
}

// Every command answers to its full long form and to its shortest form,
// and to nothing else of the table.
TEST(CommandTable, EveryEntryResolvesToItselfInBothForms) {
  for (const CommandSpec& entry : CommandTable()) {
    // Both sides are const char*, so this compares the pointers and not the characters.
    EXPECT_EQ(SpecOf(entry.id).header, entry.header);
    std::string longest, shortest;
    // The star is taken off before the pattern is read and put back on both forms further down.
    const Pattern pattern = ReadPattern(entry.header[0] == '*' ? entry.header + 1 : entry.header);
    ASSERT_GT(pattern.count, 0u) << entry.header;
    for (size_t i = 0; i < pattern.count; ++i) {
      const std::string_view name = pattern.nodes[i].name;
      longest += (longest.empty() ? "" : ":") + std::string(name);
      // Optional nodes go into the long form only. [SENSe:]VOLTage[:DC]:RANGe:LOWer thus gives
      // SENSe:VOLTage:DC:RANGe:LOWer and VOLT:RANG:LOW.
      if (pattern.nodes[i].optional) continue;
      size_t upper = 0;
      while (upper < name.size() && name[upper] >= 'A' && name[upper] <= 'Z') ++upper;
      shortest += (shortest.empty() ? "" : ":") + std::string(name.substr(0, upper));
    }
    const std::string star = entry.header[0] == '*' ? "*" : "";
    // The query form is used wherever there is one, since a command with no set form would not be
    // found without its "?".
    const std::string mark = entry.queryable ? "?" : "";
    for (const std::string& header : {star + longest, star + shortest}) {
      const ParsedUnit unit = ParseOne(header + mark + " MAX");  // a parameter, fitting or not
      if (unit.result == UnitResult::kCommand) {
        EXPECT_EQ(unit.command.id, entry.id) << header;
      } else {
        // MAX does not fit every command, so an error is accepted here as long as it is not the
        // undefined header: any other one means the header itself was recognised.
        EXPECT_NE(unit.error, ScpiError::kUndefinedHeader) << header;
      }
    }
  }
}

// Walks the ids, not the rows: an id without its row would answer with
// another command's.
TEST(CommandTable, EveryIdHasItsOwnRow) {
  // Stops the test on a wrong size, so that the loop does not ask for ids that a shorter table has
  // no rows for.
  ASSERT_EQ(CommandTable().size(), kCommandCount);
  for (size_t i = 0; i < kCommandCount; ++i)
    EXPECT_EQ(SpecOf(static_cast<CommandId>(i)).id, static_cast<CommandId>(i));
}

}  // namespace
