// Test help: runs lines through the splitter and one parser as a server
// would, and names each outcome as a short text the tables can hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scpi/scpi_parser.h"
#include "scpi/scpi_splitter.h"

// "SYSTem:ERRor[:NEXT]?" for a query of that command, "ABORt" for a set
// form, "-113" for an error, "" for a blank unit.
inline std::string Outcome(const ParsedUnit& unit) {
  switch (unit.result) {
    case UnitResult::kBlank:
      return "";
    case UnitResult::kCommand:
      return std::string(SpecOf(unit.command.id).header) + (unit.command.query ? "?" : "");
    case UnitResult::kError:
      return std::to_string(static_cast<int>(unit.error));
  }
  return "?";
}

// Every unit of every message in text (each message ended by "\n"), parsed
// in order by one parser.
inline std::vector<ParsedUnit> ParseText(std::string_view text) {
  std::vector<ParsedUnit> units;
  MessageSplitter splitter;
  CommandParser parser;
  while (!text.empty()) {
    text.remove_prefix(splitter.Feed(text));
    if (!splitter.HasMessage()) break;
    parser.StartMessage();
    UnitCursor cursor(splitter.Message());
    for (std::string_view unit; cursor.Next(unit);) units.push_back(parser.Parse(unit));
    splitter.NextMessage();
  }
  return units;
}

inline std::vector<std::string> Outcomes(std::string_view text) {
  std::vector<std::string> outcomes;
  for (const ParsedUnit& unit : ParseText(text)) outcomes.push_back(Outcome(unit));
  return outcomes;
}

// The one unit of a line.
inline ParsedUnit ParseOne(std::string_view unit) {
  CommandParser parser;
  return parser.Parse(unit);
}
