// Reads back a recording that adc786 scan or read wrote, csv or text, one
// line at a time: its header, its rows and how its run ended. The parser's
// whole state is the record below, so that a reader of a growing file can
// stop at any line end and go on when more comes (line_buffer.h splits).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class RecordingForm {
  kUnknown,   // no line seen yet
  kCsv,       // '#' comment lines, a header row, rows, '# end: ...'
  kScanText,  // the scanning mode's export: "%-5ld " and " %8.3lf" a point
  kReadText,  // adc786 read's text: "%10.6f %10.3f", time and value
};

enum class RecordingUnit { kMillivolts, kMicrovolts, kVolts, kCounts };
// "mV", "uV", "V", "counts": the suffix of the csv's value columns.
const char* UnitName(RecordingUnit unit);
// The unit of a name as UnitName gives it; false for none.
bool UnitOfName(std::string_view name, RecordingUnit& unit);

// What a recording says of its run before its first row. A text recording
// says nothing but its rows: its command follows from its form, its unit is
// millivolts (what the text forms are written in), its codes are unknown.
struct RecordingHeader {
  RecordingForm form = RecordingForm::kUnknown;
  std::string command;     // "scan" or "read"
  std::string start;       // "# start:" as written ("2027-01-03T15:25:11.106+00:00"); empty: none
  std::string range;       // "bipolar", "unipolar"; empty: not said
  uint32_t averaging = 0;  // 0: not said
  // Every "# key: value" line before the header row, in order, as written.
  std::vector<std::pair<std::string, std::string>> comments;
  // Every column's name, "scan" (or "reading") and "time_s" first. For the
  // text forms: "scan", "point_1", ... or "time_s", "value".
  std::vector<std::string> columns;
  // The value columns' codes and unit (csv), in column order; empty for a
  // text recording.
  std::vector<uint32_t> codes;
  RecordingUnit unit = RecordingUnit::kMillivolts;
  // The value of the comment named key; empty when the header has none.
  std::string Comment(std::string_view key) const;
};

// How the run ended, from "# end: 3600 scans (complete)" or, in the
// recordings of older versions, from "# scans: 37 of 100 (stopped by the
// digital input)" at the top.
struct RecordingEnd {
  uint64_t count = 0;
  std::string how;  // "complete", "stopped by Ctrl+C", ...
  bool fromOldScansLine = false;
};

// A "# stats: code=2 n=3600 mean_mV=..." line: its fields in order.
using StatsFields = std::vector<std::pair<std::string, std::string>>;

enum class LineKind {
  kHeaderComment,  // "# key: value" before the header row (in header.comments)
  kColumns,        // the csv's header row: the header is complete
  kRow,            // a row (row, values); a text recording's header is complete at its first
  kComment,        // any other "# key: value" after the header row ("# late: ...")
  kStats,          // a "# stats:" line (stats)
  kEnd,            // the "# end:" line (end)
  kBlank,          // an empty line, passed over
  kError,          // not what a recording holds there (error)
};

struct RecordingRow {
  // Scan or reading number, from 1 (those kept from before a --start-when
  // crossing up to 0); a read text's line number.
  int64_t number = 0;
  double time = 0.0;  // seconds from the run's start; NaN when the form has none (scan text)
};

struct RecordingError {
  uint64_t line = 0;     // from 1
  std::string expected;  // "a row of 6 comma-separated fields (scan,time_s,code_0_mV,...)"
  std::string found;     // the line, cut to 60 characters
};
// "line 3: expected ...; found 'xyz'".
std::string ErrorText(const RecordingError& error);

struct RecordingParser {
  RecordingHeader header;
  uint64_t lines = 0;       // lines parsed so far
  bool headerDone = false;  // the header is complete: csv at kColumns, text at its first kRow
  bool ended = false;       // an "# end:" line was read
  // The last line's content, by its kind; each is overwritten by the next.
  RecordingRow row;
  std::vector<double> values;  // the row's values, in the header's unit, one a value column
  std::pair<std::string, std::string> comment;
  StatsFields stats;
  RecordingEnd end;     // also set from an old "# scans: n of m (how)" header line
  bool hasEnd = false;  // end holds an end (an "# end:" line or an old scans line)
  RecordingError error;
  // Lines given after an error are refused with the same error.
  bool failed = false;
};

// Parses one line, without its newline (a '\r' before it is taken off).
LineKind ParseRecordingLine(RecordingParser& parser, std::string_view line);

// Millivolts of a value in the recording's unit; counts are converted by
// the range ("unipolar" or anything else: bipolar), as the scan's csv
// converts its codes.
double ValueToMillivolts(double value, RecordingUnit unit, bool unipolar);
