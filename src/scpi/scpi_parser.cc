/*
 * Turns one message unit into a command of the table with checked parameters, or into an error
 * with a detail text. Parse has the unit lexed, puts the mnemonics of path_ in front of a relative
 * header, and looks the result up among the common commands or the tree patterns. The entry found
 * supplies the parameter form, and CheckParameters passes the elements to the check for its type,
 * which writes into the Command. A check reports success with a default ParsedUnit and failure
 * through Refused. path_ carries over between calls, so units must be parsed in the order they
 * arrive.
 */
#include "scpi/scpi_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "scpi/scpi_lexer.h"

namespace {

// SCPI's number for infinity; a count this large means INF.
constexpr double kScpiInfinity = 9.9e37;

ParsedUnit Refused(ScpiError error, std::string detail = {}) {
  ParsedUnit unit;
  unit.result = UnitResult::kError;
  unit.error = error;
  unit.detail = std::move(detail);
  return unit;
}

// Ten significant digits show 4294967.295 in full and leave no trailing zeros. The longest result,
// such as -1.234567891e-308, has 17 characters and fits the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The header as it resolved, for the text of -113 "Undefined header": the
// lexer let only letters, digits, "_", ":", "*" and "?" into it.
std::string ResolvedHeader(const LexedHeader& header, std::span<const std::string_view> mnemonics) {
  std::string text = header.common ? "*" : "";
  for (size_t i = 0; i < mnemonics.size(); ++i) {
    if (i > 0) text += ':';
    text += mnemonics[i];
  }
  // Mnemonics past the limit were not kept, so dots stand in for them.
  if (header.count > kMaxMnemonics) text += ":...";
  if (header.query) text += '?';
  return text;
}

// Compares from the second character of the table's header, as the lexer has already taken the "*"
// off the mnemonic.
const CommandSpec* FindCommon(std::string_view mnemonic) {
  for (const CommandSpec& entry : CommandTable())
    if (entry.header[0] == '*' && MatchesNode(entry.header + 1, mnemonic)) return &entry;
  return nullptr;
}

// The table's patterns, read once: entry i of the table is pattern i.
std::span<const Pattern> TreePatterns() {
  // Built on the first call and kept. Common commands leave an empty pattern in their place, so
  // the index still agrees with the table, and FindInTree passes over them by their count of 0.
  // The array must be at least as long as the table for every entry to be found.
  static const std::array<Pattern, 64> patterns = [] {
    std::array<Pattern, 64> read{};
    const std::span<const CommandSpec> table = CommandTable();
    for (size_t i = 0; i < table.size() && i < read.size(); ++i)
      if (table[i].header[0] != '*') read[i] = ReadPattern(table[i].header);
    return read;
  }();
  return std::span<const Pattern>(patterns.data(), std::min(CommandTable().size(), patterns.size()));
}

// The first match in table order wins, so the order of entries matters if two patterns accept the
// same header. path is meaningful only when an entry is returned.
const CommandSpec* FindInTree(std::span<const std::string_view> mnemonics, HeaderPath& path) {
  const std::span<const Pattern> patterns = TreePatterns();
  for (size_t i = 0; i < patterns.size(); ++i)
    if (patterns[i].count > 0 && MatchPattern(patterns[i], mnemonics, path)) return &CommandTable()[i];
  return nullptr;
}

// What a suffix divides its number by to give seconds or volts; 0 for one
// the unit does not take.
double DivisorOf(Unit unit, std::string_view suffix) {
  struct Suffix {
    Unit unit;
    const char* name;
    double divisor;
  };
  static constexpr Suffix kSuffixes[] = {
      {Unit::kSeconds, "S", 1}, {Unit::kSeconds, "MS", 1e3}, {Unit::kSeconds, "US", 1e6},
      {Unit::kVolts, "V", 1},   {Unit::kVolts, "MV", 1e3},
  };
  for (const Suffix& known : kSuffixes)
    if (known.unit == unit && MatchesNode(known.name, suffix)) return known.divisor;
  return 0;
}

const char* SuffixesOf(Unit unit) { return unit == Unit::kSeconds ? "S, MS or US" : "V or MV"; }

std::string RangeText(const ParameterSpec& form) {
  if (form.type == ParameterType::kChoice) return Number(form.minimum) + " or " + Number(form.maximum);
  return (form.minimumExcluded ? "above " + Number(form.minimum) + " up to " : Number(form.minimum) + " to ") +
         Number(form.maximum);
}

// A number or a word into parameter, as the form takes it.
ParsedUnit CheckNumber(const Element& element, const ParameterSpec& form, NumberParameter& parameter) {
  if (element.kind == ElementKind::kCharacter) {
    // A form without words refuses a word as the wrong type; one that takes some words reports an
    // unknown one as invalid character data further down.
    if (form.words == 0) return Refused(ScpiError::kDataTypeError);
    const bool minimum = MatchesNode("MINimum", element.text) && (form.words & kWordMinimum) != 0;
    const bool maximum = MatchesNode("MAXimum", element.text) && (form.words & kWordMaximum) != 0;
    // The minimum depends on the set-up, so the kind alone is passed on and the 0.0 is no value to
    // use.
    if (minimum && form.minimumFromSetUp) {
      parameter = {NumberKind::kMinimum, 0.0};
    } else if (minimum || maximum) {
      parameter = {NumberKind::kValue, minimum ? form.minimum : form.maximum};
    } else if (MatchesNode("DEFault", element.text) && (form.words & kWordDefault) != 0) {
      parameter = {NumberKind::kDefault, 0.0};
    } else if (MatchesNode("INFinity", element.text) && (form.words & kWordInfinity) != 0) {
      parameter = {NumberKind::kInfinity, std::numeric_limits<double>::infinity()};
    } else {
      return Refused(ScpiError::kInvalidCharacterData);
    }
    return {};
  }
  if (element.kind != ElementKind::kNumber || form.wordsOnly) return Refused(ScpiError::kDataTypeError);
  double value = element.number;
  if (!element.suffix.empty()) {
    if (form.unit == Unit::kNone) return Refused(ScpiError::kSuffixNotAllowed);
    const double divisor = DivisorOf(form.unit, element.suffix);
    if (divisor == 0) return Refused(ScpiError::kInvalidSuffix, SuffixesOf(form.unit));
    // Dividing by 1e3 rounds once, so 10 ms gives the same double as 0.01; multiplying by 1e-3,
    // itself inexact, could differ in the last bit.
    value /= divisor;
  }
  // Tested before the range, since numbers this large would otherwise be refused as above the
  // maximum.
  if ((form.words & kWordInfinity) != 0 && value >= kScpiInfinity) {
    parameter = {NumberKind::kInfinity, std::numeric_limits<double>::infinity()};
    return {};
  }
  if (form.type == ParameterType::kInteger) value = std::round(value);
  // std::round turns -0.2 into -0; adding 0.0 makes that plain 0 and leaves other values alone.
  value += 0.0;  // no -0
  bool fits = false;
  if (form.type == ParameterType::kChoice) {
    // Exact comparison with the two values, for which minimum and maximum serve as the choices
    // rather than as the ends of a range.
    if (value != form.minimum && value != form.maximum)
      return Refused(ScpiError::kIllegalParameterValue, RangeText(form));
    fits = true;
  } else {
    fits = (form.minimumExcluded ? value > form.minimum : value >= form.minimum) && value <= form.maximum;
  }
  if (!fits) return Refused(ScpiError::kDataOutOfRange, RangeText(form));
  parameter = {NumberKind::kValue, value};
  return {};
}

ParsedUnit CheckChannels(const Element& element, const ParameterSpec& form, ChannelList& channels) {
  if (element.kind != ElementKind::kChannelList) return Refused(ScpiError::kDataTypeError);
  const ScpiError error = ParseChannelList(element.text, channels);
  if (error == ScpiError::kDataOutOfRange) return Refused(error, "codes 0 to 31, at most 32 of them");
  if (error != ScpiError::kNoError) return Refused(error);
  // An empty list also fails this test, so a command for one channel answers "one code" and the
  // test below serves the longer lists.
  if (form.type == ParameterType::kOneChannel && channels.count != 1)
    return Refused(ScpiError::kDataOutOfRange, "one code");
  if (channels.count == 0) return Refused(ScpiError::kDataOutOfRange, "an empty list");
  return {};
}

// CheckParameters has made sure of one or two parameters, so the first exists and the second is
// read only when the count says so.
ParsedUnit CheckFormat(const LexedUnit& lexed, DataFormat& format) {
  const Element& type = lexed.parameters[0];
  if (type.kind != ElementKind::kCharacter) return Refused(ScpiError::kDataTypeError);
  if (MatchesNode("ASCii", type.text)) {
    if (lexed.parameterCount > 1) return Refused(ScpiError::kParameterNotAllowed);
    format = DataFormat::kAscii;
    return {};
  }
  if (!MatchesNode("REAL", type.text)) return Refused(ScpiError::kInvalidCharacterData);
  if (lexed.parameterCount > 1) {
    const Element& length = lexed.parameters[1];
    if (length.kind != ElementKind::kNumber) return Refused(ScpiError::kDataTypeError);
    if (length.number != 64) return Refused(ScpiError::kIllegalParameterValue, "REAL,64 only");
  }
  format = DataFormat::kReal64;
  return {};
}

ParsedUnit CheckParameters(const LexedUnit& lexed, const ParameterSpec& form, Command& command) {
  // No command takes a block; its header is told as such, whatever the
  // length it gave.
  if (lexed.blockSeen) return Refused(ScpiError::kBlockDataNotAllowed);
  // Comes before the counts, which cover just the elements read before the fault: ",4" has a count
  // of 0 and would pass for a missing parameter.
  if (lexed.parameterError != ScpiError::kNoError) return Refused(lexed.parameterError);
  const size_t allowed = form.type == ParameterType::kNone ? 0 : form.type == ParameterType::kFormat ? 2 : 1;
  // Also keeps the indexes used below inside the array, since at most two parameters get past this
  // line.
  if (lexed.parameterCount > allowed) return Refused(ScpiError::kParameterNotAllowed);
  if (lexed.parameterCount == 0) {
    if (form.type != ParameterType::kNone && !form.optional) return Refused(ScpiError::kMissingParameter);
    return {};
  }
  command.given = true;
  switch (form.type) {
    case ParameterType::kNone:
      return {};
    case ParameterType::kInteger:
    case ParameterType::kSeconds:
    case ParameterType::kChoice:
      return CheckNumber(lexed.parameters[0], form, command.number);
    case ParameterType::kChannelList:
    case ParameterType::kOneChannel:
      return CheckChannels(lexed.parameters[0], form, command.channels);
    case ParameterType::kFormat:
      return CheckFormat(lexed, command.format);
  }
  return Refused(ScpiError::kCommandError);
}

}  // namespace

ParsedUnit CommandParser::Parse(std::string_view text) {
  LexedUnit lexed;
  const ScpiError error = LexUnit(text, lexed);
  if (error != ScpiError::kNoError) return Refused(error);
  const LexedHeader& header = lexed.header;
  // A blank unit gives a default ParsedUnit and leaves path_ as it was.
  if (header.count == 0) return {};

  // The mnemonics from the root: the path's, unless the header starts with
  // ":" or is a common command, then the header's own.
  std::array<std::string_view, kMaxMnemonics> full{};
  size_t depth = 0;
  if (!header.common && !header.fromRoot)
    for (; depth < path_.depth; ++depth) full[depth] = path_.nodes[depth];
  const size_t typed = std::min(header.count, kMaxMnemonics);
  // Worked out before the loop below changes depth. With two nodes from the path, seven typed
  // mnemonics exceed the six places left; the header is then cut short and must not be looked up,
  // as the part that remains might match another command.
  const bool fits = header.count <= kMaxMnemonics - depth;
  for (size_t i = 0; i < typed && depth < kMaxMnemonics; ++i) full[depth++] = header.mnemonics[i];
  const std::span<const std::string_view> mnemonics(full.data(), depth);

  HeaderPath path;
  const CommandSpec* entry = nullptr;
  if (header.common)
    entry = FindCommon(header.mnemonics[0]);
  else if (fits)
    entry = FindInTree(mnemonics, path);
  // A known header used in a form it lacks, such as a query of a command that can only be set,
  // counts as undefined too.
  if (entry == nullptr || !(header.query ? entry->queryable : entry->settable))
    return Refused(ScpiError::kUndefinedHeader, ResolvedHeader(header, mnemonics));
  // Moved as soon as the header is known, so a unit with faulty parameters still sets the path for
  // the next one. Undefined headers and common commands leave it alone.
  if (!header.common) path_ = path;

  ParsedUnit unit;
  unit.result = UnitResult::kCommand;
  unit.command.id = entry->id;
  unit.command.query = header.query;
  ParsedUnit refused = CheckParameters(lexed, header.query ? entry->query : entry->set, unit.command);
  // When a check fails, its ParsedUnit is returned in place of unit, so a half-filled command does
  // not get out.
  return refused.result == UnitResult::kError ? refused : unit;
}
