// A recording's lines are told apart by their first character and their
// place: comments and the header row before the rows, rows, then the
// comments that close the run. Numbers go through from_chars, so that a
// file of gigabytes is read at the speed of the disk.
#include "recording/recording_parser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "board/model786.h"

namespace {

// Longest piece of an offending line that an error quotes; a longer line is cut here and gets
// "..." behind it.
constexpr size_t kFoundLength = 60;

// Marks the parser as failed for good: ParseRecordingLine then answers kError to every later line
// before touching anything, so the first error is the one that stays. The error's line number
// relies on parser.lines having been raised before the line was looked at.
LineKind Fail(RecordingParser& parser, std::string_view line, std::string expected) {
  parser.failed = true;
  parser.error.line = parser.lines;
  parser.error.expected = std::move(expected);
  parser.error.found = std::string(line.substr(0, kFoundLength));
  if (line.size() > kFoundLength) parser.error.found += "...";
  return LineKind::kError;
}

// The number must fill the whole text: blanks, a sign, trailing characters or an overflow give
// false. After "12x" value already holds 12, so callers must not use it when the result is false.
bool ParseUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseWhole(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Takes what from_chars takes whatever the locale, so the decimal sign is a point, and exponents,
// "inf" and "nan" pass as numbers too.
bool ParseDouble(std::string_view text, double& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "# key: value" -> key, value; a comment without ": " is all key.
std::pair<std::string, std::string> CommentOf(std::string_view line) {
  // Drops the '#', which the callers have already seen at the front of the line.
  std::string_view body = Trim(line.substr(1));
  // The first colon splits, with or without a blank behind it. Later ones stay in the value, so a
  // time such as 16:54:10 comes through whole.
  const size_t colon = body.find(':');
  if (colon == std::string_view::npos) return {std::string(body), ""};
  return {std::string(Trim(body.substr(0, colon))), std::string(Trim(body.substr(colon + 1)))};
}

// "3600 scans (complete)" or, from an old header, "37 of 100 (stopped by
// the digital input)": the count and the words in the brackets.
bool ParseEndText(std::string_view text, RecordingEnd& end) {
  // In "3600 scans (complete)" the first blank ends the count 3600; the bracket opens at 11 of 21
  // characters, so the words are the 21 - 11 - 2 = 8 from 12 on. What stands between count and
  // bracket is not checked. The count may be written even when the result is false, which is why
  // callers parse into a local end and copy it only on success.
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos || !ParseUnsigned(text.substr(0, blank), end.count)) return false;
  const size_t open = text.find('(');
  if (open == std::string_view::npos || text.back() != ')') return false;
  end.how = std::string(text.substr(open + 1, text.size() - open - 2));
  return true;
}

// Known keys also fill their own header field, but every comment, known or not, is kept in
// header.comments, where RecordingHeader::Comment looks it up.
void TakeHeaderComment(RecordingParser& parser, const std::pair<std::string, std::string>& comment) {
  RecordingHeader& header = parser.header;
  const std::string& key = comment.first;
  const std::string& value = comment.second;
  if (key == "adc786") {
    header.command = value;
  } else if (key == "start") {
    header.start = value;
  } else if (key == "range") {
    header.range = value;
  } else if (key == "averaging") {
    uint64_t averaging = 0;
    // A value that is no number or is above 256 leaves the field as it was and fails nothing; the
    // text itself is still kept among the comments.
    if (ParseUnsigned(value, averaging) && averaging <= 256) header.averaging = static_cast<uint32_t>(averaging);
  } else if (key == "scans" && value.find(" of ") != std::string::npos) {
    // Before the run's end had a line of its own, it was told at the top.
    RecordingEnd end;
    if (ParseEndText(value, end)) {
      end.fromOldScansLine = true;
      parser.end = end;
      // Only hasEnd is set, not ended: the rows are still to come, and ended would make each of
      // them an error. An '# end:' line further down replaces this end.
      parser.hasEnd = true;
    }
  }
  header.comments.push_back(comment);
}

// "code_16_mV" or "code_0_mV_2": the code and the unit.
bool ParseValueColumn(std::string_view name, uint32_t& code, RecordingUnit& unit) {
  // "code_0_mV_2" loses its prefix, gives code 0 up to the next underscore, then unit "mV" and
  // suffix 2. The suffix must be a number from 2 up and is then dropped; it is not compared with
  // the other columns. code and unit count only when the result is true.
  if (name.substr(0, 5) != "code_") return false;
  name.remove_prefix(5);
  const size_t underscore = name.find('_');
  if (underscore == std::string_view::npos) return false;
  uint64_t number = 0;
  if (!ParseUnsigned(name.substr(0, underscore), number) || number > kMaxControlCode) return false;
  code = static_cast<uint32_t>(number);
  name.remove_prefix(underscore + 1);
  const size_t again = name.find('_');
  if (again != std::string_view::npos) {
    uint64_t count = 0;
    if (!ParseUnsigned(name.substr(again + 1), count) || count < 2) return false;
    name = name.substr(0, again);
  }
  return UnitOfName(name, unit);
}

// Reads the header row into locals and moves them to the header only when every column is good, so
// a bad row leaves the header as it was. The command taken from the first line decides whether
// column one must be "reading" or "scan".
LineKind ParseColumns(RecordingParser& parser, std::string_view line) {
  RecordingHeader& header = parser.header;
  const std::string first = header.command == "read" ? "reading" : "scan";
  const std::string expected = "the header row " + first + ",time_s,code_<c>_<unit>,...";
  std::vector<std::string> columns;
  std::vector<uint32_t> codes;
  RecordingUnit unit = RecordingUnit::kMillivolts;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    // Without a further comma the count is npos, which takes the rest of the line; npos - start
    // would be wrong in meaning, so it is not computed.
    const std::string_view name = line.substr(start, comma == std::string_view::npos ? comma : comma - start);
    const size_t index = columns.size();
    if (index == 0 && name != first) return Fail(parser, line, expected);
    if (index == 1 && name != "time_s") return Fail(parser, line, expected);
    if (index >= 2) {
      uint32_t code = 0;
      RecordingUnit columnUnit;
      // The order matters: columnUnit has a value only once ParseValueColumn has succeeded. The
      // first value column sets the unit, and each later one must repeat it.
      if (!ParseValueColumn(name, code, columnUnit) || (index > 2 && columnUnit != unit) ||
          index - 2 >= kMaxPointsPerScan)
        return Fail(parser, line, expected + " (one unit: mV, uV, V or counts)");
      unit = columnUnit;
      codes.push_back(code);
    }
    columns.emplace_back(name);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // A row of "scan,time_s" alone gets through the loop and is refused here.
  if (codes.empty()) return Fail(parser, line, expected);
  header.columns = std::move(columns);
  header.codes = std::move(codes);
  header.unit = unit;
  // The size set here is what ParseCsvRow takes as the number of values in every row.
  parser.values.assign(header.codes.size(), 0.0);
  parser.headerDone = true;
  return LineKind::kColumns;
}

// Names at most three columns: three give "scan,time_s,code_0_mV", with the last comma removed,
// and four or more end in ",...".
std::string RowExpected(const RecordingParser& parser) {
  const RecordingHeader& header = parser.header;
  std::string names;
  for (size_t c = 0; c < header.columns.size() && c < 3; ++c) names += header.columns[c] + ",";
  names += header.columns.size() > 3 ? "..." : "";
  if (!names.empty() && names.back() == ',') names.pop_back();
  return "a row of " + std::to_string(header.columns.size()) + " comma-separated numbers (" + names + ")";
}

// Parses straight into parser.row and parser.values without building strings. A row that fails
// halfway has therefore already overwritten part of them.
LineKind ParseCsvRow(RecordingParser& parser, std::string_view line) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const size_t points = parser.values.size();
  // number, time, then the values: each field up to its comma.
  for (size_t field = 0; field < points + 2; ++field) {
    const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
    const bool last = field + 1 == points + 2;
    // The last field must have no comma behind it and every other field must have one, which
    // catches both too many and too few fields.
    if (last ? comma != nullptr : comma == nullptr) return Fail(parser, line, RowExpected(parser));
    const char* fieldEnd = last ? end : comma;
    std::from_chars_result result;
    if (field == 0) {
      result = std::from_chars(p, fieldEnd, parser.row.number);
    } else if (field == 1) {
      result = std::from_chars(p, fieldEnd, parser.row.time);
    } else {
      result = std::from_chars(p, fieldEnd, parser.values[field - 2]);
    }
    // The number must end exactly at the field's end, so a blank before or after it fails the row.
    if (result.ec != std::errc() || result.ptr != fieldEnd || p == fieldEnd)
      return Fail(parser, line, RowExpected(parser));
    p = fieldEnd + 1;
  }
  return LineKind::kRow;
}

// Blank-separated fields of a text line.
size_t SplitBlanks(std::string_view line, std::string_view* fields, size_t most) {
  size_t count = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) break;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // One more field than fits is reported as most + 1 without being stored: with room for 2, "1 2
    // 3" returns 3. The caller sees the excess from the count alone.
    if (count == most) return most + 1;
    fields[count++] = line.substr(start, i - start);
  }
  return count;
}

const char* TextExpected(RecordingForm form) {
  return form == RecordingForm::kReadText ? "a line of adc786 read's text: the time in seconds and a value"
                                          : "a line of the scan export: the scan number, then a value a point";
}

// Handles both text forms. The first row fixes form, columns and number of values, and every later
// row must match it.
LineKind ParseTextRow(RecordingParser& parser, std::string_view line) {
  std::string_view fields[kMaxPointsPerScan + 1];
  const size_t count = SplitBlanks(line, fields, kMaxPointsPerScan + 1);
  RecordingHeader& header = parser.header;
  if (!parser.headerDone) {
    // The first row tells the form: a read's starts with a time, a scan's
    // with its number.
    if (count < 2 || count > kMaxPointsPerScan + 1)
      return Fail(parser, line,
                  "a recording: its '# adc786: scan' or '# adc786: read' line, or a line of the scan "
                  "export or of adc786 read's text");
    // A point in the first field means a time: "0.250 1.5" is a read, while "1 12.3 4.5" is scan 1
    // with two points.
    const bool read = fields[0].find('.') != std::string_view::npos;
    if (read && count != 2) return Fail(parser, line, TextExpected(RecordingForm::kReadText));
    header.form = read ? RecordingForm::kReadText : RecordingForm::kScanText;
    header.command = read ? "read" : "scan";
    if (read) {
      header.columns = {"time_s", "value"};
    } else {
      header.columns = {"scan"};
      for (size_t p = 1; p < count; ++p) header.columns.push_back("point_" + std::to_string(p));
    }
    parser.values.assign(count - 1, 0.0);
    parser.headerDone = true;
  }
  // Also stops a line with too many fields, whose count is larger than the array, before any field
  // is used.
  if (count != parser.values.size() + 1) return Fail(parser, line, TextExpected(header.form));
  bool good;
  if (header.form == RecordingForm::kReadText) {
    // A read's text has no reading number, so the line number stands in. Blank and burst lines
    // count as well, so the numbers can have gaps.
    parser.row.number = static_cast<int64_t>(parser.lines);
    good = ParseDouble(fields[0], parser.row.time);
  } else {
    // The scan export carries no time; NaN keeps that apart from a time of 0.
    parser.row.time = std::numeric_limits<double>::quiet_NaN();
    good = ParseWhole(fields[0], parser.row.number);
  }
  for (size_t v = 0; good && v < parser.values.size(); ++v) good = ParseDouble(fields[v + 1], parser.values[v]);
  if (!good) {
    // A first line that does not parse is no recording at all.
    if (parser.lines == 1) header.form = RecordingForm::kUnknown;
    return Fail(parser, line, TextExpected(header.form));
  }
  return LineKind::kRow;
}

// "# burst 2: 2027-01-03T16:54:10.743+00:00", the one comment that a text
// recording holds.
bool IsBurstLine(const std::pair<std::string, std::string>& comment) {
  // Needs at least one digit after "burst " and nothing but digits; the text after the colon is
  // not looked at.
  const std::string& key = comment.first;
  return key.size() > 6 && key.compare(0, 6, "burst ") == 0 &&
         key.find_first_not_of("0123456789", 6) == std::string::npos;
}

// Takes any comment after the header row, also one between rows. "end" and "stats" must be well
// formed, while other keys are handed on in parser.comment.
LineKind ParseCloseComment(RecordingParser& parser, std::string_view line) {
  auto comment = CommentOf(line);
  if (comment.first == "end") {
    RecordingEnd end;
    if (!ParseEndText(comment.second, end))
      return Fail(parser, line, "an end line: '# end: N scans (how the run ended)'");
    parser.end = end;
    parser.hasEnd = true;
    // From here on only blank lines are accepted.
    parser.ended = true;
    return LineKind::kEnd;
  }
  if (comment.first == "stats") {
    // Holds one statistics line at a time, so a caller must take the fields before it parses the
    // next one.
    parser.stats.clear();
    std::string_view rest = comment.second;
    while (!rest.empty()) {
      const size_t blank = rest.find(' ');
      const std::string_view field = rest.substr(0, blank);
      // "n=100" gives the pair n and 100. An empty name is refused, an empty value is not.
      const size_t equals = field.find('=');
      if (equals == std::string_view::npos || equals == 0)
        return Fail(parser, line, "a statistics line: '# stats: code=C n=N ...', fields name=value");
      parser.stats.emplace_back(std::string(field.substr(0, equals)), std::string(field.substr(equals + 1)));
      if (blank == std::string_view::npos) break;
      rest = Trim(rest.substr(blank + 1));
    }
    return LineKind::kStats;
  }
  parser.comment = std::move(comment);
  return LineKind::kComment;
}

}  // namespace

const char* UnitName(RecordingUnit unit) {
  switch (unit) {
    case RecordingUnit::kMillivolts:
      return "mV";
    case RecordingUnit::kMicrovolts:
      return "uV";
    case RecordingUnit::kVolts:
      return "V";
    case RecordingUnit::kCounts:
      return "counts";
  }
  return "mV";
}

// Compares with UnitName, so each spelling stands in one place. A new unit must join this list as
// well as the switches. The match is case-sensitive, and unit stays untouched when nothing
// matches.
bool UnitOfName(std::string_view name, RecordingUnit& unit) {
  for (RecordingUnit each :
       {RecordingUnit::kMillivolts, RecordingUnit::kMicrovolts, RecordingUnit::kVolts, RecordingUnit::kCounts}) {
    if (name == UnitName(each)) {
      unit = each;
      return true;
    }
  }
  return false;
}

// The first comment with the key wins. A missing key and a key with an empty value both give "".
std::string RecordingHeader::Comment(std::string_view key) const {
  for (const auto& [name, value] : comments)
    if (name == key) return value;
  return "";
}

std::string ErrorText(const RecordingError& error) {
  return "line " + std::to_string(error.line) + ": expected " + error.expected + "; found '" + error.found + "'";
}

// Takes one line without its newline and says what it was; the details lie in the parser until a
// later line overwrites them. The first line that is neither blank nor a burst comment settles the
// form. A CSV recording then goes through header comments, the column row, rows mixed with
// comments, and the end line; a text recording has only rows, burst lines and blanks.
LineKind ParseRecordingLine(RecordingParser& parser, std::string_view line) {
  if (parser.failed) return LineKind::kError;
  ++parser.lines;
  // LineBuffer cuts at '\n' alone, so a file with CRLF ends still has the '\r' here, and it would
  // spoil the last number.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  RecordingHeader& header = parser.header;

  if (header.form == RecordingForm::kUnknown) {
    if (line.empty()) return LineKind::kBlank;
    if (line[0] != '#') return ParseTextRow(parser, line);
    auto comment = CommentOf(line);
    // A text recording of a run in bursts starts each with its line.
    if (IsBurstLine(comment)) {
      parser.comment = std::move(comment);
      return LineKind::kComment;
    }
    if (comment.first != "adc786" || (comment.second != "scan" && comment.second != "read"))
      return Fail(parser, line, "a recording's first line, '# adc786: scan' or '# adc786: read'");
    header.form = RecordingForm::kCsv;
    TakeHeaderComment(parser, comment);
    return LineKind::kHeaderComment;
  }

  if (header.form != RecordingForm::kCsv) {
    if (line.empty()) return LineKind::kBlank;
    if (line[0] == '#') {
      auto comment = CommentOf(line);
      if (!IsBurstLine(comment)) return Fail(parser, line, TextExpected(header.form));
      parser.comment = std::move(comment);
      return LineKind::kComment;
    }
    return ParseTextRow(parser, line);
  }

  if (!parser.headerDone) {
    if (line.empty()) return LineKind::kBlank;
    if (line[0] == '#') {
      TakeHeaderComment(parser, CommentOf(line));
      return LineKind::kHeaderComment;
    }
    return ParseColumns(parser, line);
  }
  if (line.empty()) return LineKind::kBlank;
  if (line[0] == '#') {
    if (parser.ended) return Fail(parser, line, "nothing after the '# end:' line");
    return ParseCloseComment(parser, line);
  }
  if (parser.ended) return Fail(parser, line, "nothing after the '# end:' line");
  return ParseCsvRow(parser, line);
}

// unipolar matters for counts only. Code 524288 is about 2500 mV unipolar and about 0 mV bipolar,
// where the lowest code, 0, stands for -5000 mV.
double ValueToMillivolts(double value, RecordingUnit unit, bool unipolar) {
  switch (unit) {
    case RecordingUnit::kMillivolts:
      return value;
    case RecordingUnit::kMicrovolts:
      return value / 1000.0;
    case RecordingUnit::kVolts:
      return value * 1000.0;
    case RecordingUnit::kCounts:
      // The scan's own conversion, extended to the fractional means of
      // averaged codes.
      return unipolar ? value * 0.004768372 : value * 0.009536743 - 5000.0;
  }
  return value;
}
