/*
 * Runs short recordings, written out as strings, through LineBuffer and ParseRecordingLine, and
 * checks the kind given for a line and what the parser then holds. A fresh RecordingParser is used
 * for each text, because header, end and failure carry over from line to line. Row, comment and
 * stats hold just the latest of their kind, so a test that needs earlier ones copies them inside
 * its loop. Where only the kinds or the final state matter, Kinds runs the loop instead. The last
 * test needs no parser: it checks the unit names and the conversion to millivolts.
 */
#include "recording/recording_parser.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/line_buffer.h"

namespace {

// A scan's csv as adc786 scan writes it, with a comment that a later
// version may add between the rows and the end.
const char kScanCsv[] =
    "# adc786: scan\n"
    "# start: 2027-01-03T15:25:15.706+00:00\n"
    "# address: 560\n"
    "# clock: 3.58 MHz class\n"
    "# range: bipolar\n"
    "# averaging: 1\n"
    "# rate: 426.829268 Hz\n"
    "# delay: 0 ms\n"
    "# codes: 0 1 0\n"
    "# scans: 3\n"
    "scan,time_s,code_0_mV,code_1_mV,code_0_mV_2\n"
    "1,0.000000,-0.000,-0.010,1250.009\n"
    "2,0.002343,-0.000,-0.000,-2500.010\n"
    "3,0.004686,4999.990,0.009,-0.000\n"
    "# late: 1 scan\n"
    "# stats: code=0 n=3 mean_mV=1666.663 failed=0\n"
    "# end: 3 scans (stopped by SIGTERM)\n";

// Every line of text through the parser: the kinds in order.
std::vector<LineKind> Kinds(RecordingParser& parser, const std::string& text) {
  // The buffer lives only for this call, so text after the last newline is dropped with it,
  // unparsed. The parser is the caller's and still holds the last row, comment and end afterwards.
  LineBuffer buffer;
  buffer.Append(text.data(), text.size());
  std::vector<LineKind> kinds;
  std::string_view line;
  while (buffer.NextLine(line)) kinds.push_back(ParseRecordingLine(parser, line));
  return kinds;
}

TEST(RecordingParser, ReadsAScanCsvHeaderRowsAndEnd) {
  RecordingParser parser;
  LineBuffer buffer;
  // sizeof counts the string's terminating zero, which is no part of the recording; one less
  // leaves the text ending in its last newline.
  buffer.Append(kScanCsv, sizeof kScanCsv - 1);
  std::string_view line;
  std::vector<std::vector<double>> rows;
  std::vector<double> times;
  std::vector<std::string> comments;
  while (buffer.NextLine(line)) {
    switch (ParseRecordingLine(parser, line)) {
      case LineKind::kRow:
        // Copied, since the next row overwrites values.
        rows.push_back(parser.values);
        times.push_back(parser.row.time);
        // The row was pushed just before, so the size is already this row's number: 1 at the
        // first.
        EXPECT_EQ(parser.row.number, static_cast<int64_t>(rows.size()));
        break;
      case LineKind::kComment:
        comments.push_back(parser.comment.first + "=" + parser.comment.second);
        break;
      case LineKind::kStats:
        // An ASSERT, because the next line indexes the third field and must not run on a shorter
        // list.
        ASSERT_EQ(parser.stats.size(), 4u);
        // Stats fields stay text, digits as written; nothing turns them into numbers.
        EXPECT_EQ(parser.stats[2], (std::pair<std::string, std::string>{"mean_mV", "1666.663"}));
        break;
      case LineKind::kError:
        FAIL() << ErrorText(parser.error);
      default:
        break;
    }
  }
  const RecordingHeader& header = parser.header;
  EXPECT_EQ(header.form, RecordingForm::kCsv);
  EXPECT_EQ(header.command, "scan");
  EXPECT_EQ(header.start, "2027-01-03T15:25:15.706+00:00");
  EXPECT_EQ(header.range, "bipolar");
  EXPECT_EQ(header.averaging, 1u);
  EXPECT_EQ(header.Comment("rate"), "426.829268 Hz");
  // A code scanned twice is listed twice, one entry a value column, so codes and values can be
  // walked with the same index. The second column of code 0 carries its suffix after the unit, as
  // in code_0_mV_2.
  EXPECT_EQ(header.codes, (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(header.columns.back(), "code_0_mV_2");
  EXPECT_EQ(header.unit, RecordingUnit::kMillivolts);
  ASSERT_EQ(rows.size(), 3u);
  // Exact comparison holds because the parsed decimals and the literals round to the same doubles.
  // It does not check the sign of the zero, as -0.0 equals 0.0.
  EXPECT_EQ(rows[2], (std::vector<double>{4999.990, 0.009, -0.0}));
  EXPECT_DOUBLE_EQ(times[1], 0.002343);
  EXPECT_EQ(comments, (std::vector<std::string>{"late=1 scan"}));
  ASSERT_TRUE(parser.hasEnd);
  EXPECT_TRUE(parser.ended);
  EXPECT_EQ(parser.end.count, 3u);
  EXPECT_EQ(parser.end.how, "stopped by SIGTERM");
  // The text ends in a newline, so no part of a line may be left waiting.
  EXPECT_TRUE(buffer.Pending().empty());
}

// A reader of a growing file gets the bytes in any pieces; the lines it
// parses are the same, and a piece that ends inside a line waits.
TEST(RecordingParser, AFileReadInPiecesParsesAsAWhole) {
  RecordingParser whole;
  const std::vector<LineKind> expected = Kinds(whole, kScanCsv);
  // One byte puts a cut between any two characters, 7 leaves most lines in several pieces, and 64
  // is longer than any line here, so that one piece can finish more than one line.
  for (size_t piece : {1u, 7u, 64u}) {
    RecordingParser parser;
    LineBuffer buffer(piece);
    std::vector<LineKind> kinds;
    std::string_view line;
    for (size_t at = 0; at < sizeof kScanCsv - 1; at += piece) {
      // The last piece is usually shorter than the others; min keeps the read inside the string.
      // Lines are drained after every piece, not once at the end, as a reader of a growing file
      // would do.
      buffer.Append(kScanCsv + at, std::min(piece, sizeof kScanCsv - 1 - at));
      while (buffer.NextLine(line)) kinds.push_back(ParseRecordingLine(parser, line));
    }
    EXPECT_EQ(kinds, expected) << piece;
    // The comment, stats and end lines after the last row must leave its values in place: both
    // parsers still hold those of scan 3.
    EXPECT_EQ(parser.values, whole.values);
    // Consumed counts the newlines too, so at the end it equals the length of the text.
    EXPECT_EQ(buffer.Consumed(), sizeof kScanCsv - 1);
  }
}

TEST(RecordingParser, ALineCutShortStaysPendingAndIsNotParsed) {
  // The searched text is 10 characters long, so adding 12 keeps two more and cuts after
  // "3,0.004686,4". Parsed as it stands, the row would give 4 for a value of 4999.990 and lack two
  // columns.
  const std::string text = std::string(kScanCsv).substr(0, std::string(kScanCsv).find("3,0.004686") + 12);
  RecordingParser parser;
  const std::vector<LineKind> kinds = Kinds(parser, text);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), LineKind::kRow), 2);
  EXPECT_FALSE(parser.hasEnd);
  // The buffer inside Kinds is gone, so a second one takes the same text to show what stays
  // pending. The loop below only drains the finished lines.
  LineBuffer buffer;
  buffer.Append(text.data(), text.size());
  std::string_view line;
  while (buffer.NextLine(line)) {
  }
  EXPECT_EQ(buffer.Pending(), "3,0.004686,4");
}

TEST(RecordingParser, ReadsTheOldScansLineAsTheEnd) {
  RecordingParser parser;
  const std::vector<LineKind> kinds =
      Kinds(parser,
            "# adc786: scan\n# start: 2026-12-01T08:00:00.000+01:00\n# range: unipolar\n"
            "# scans: 37 of 100 (stopped by the digital input)\nscan,time_s,code_4_mV\n1,0.000000,0.500\n");
  EXPECT_EQ(kinds.back(), LineKind::kRow);
  ASSERT_TRUE(parser.hasEnd);
  // The old line stands above the rows, so it must not set ended: a row after a real end line is
  // refused, and the row here has to be accepted.
  EXPECT_FALSE(parser.ended);
  EXPECT_TRUE(parser.end.fromOldScansLine);
  // The count is the line's own 37, not the number of rows that follow, which is one here.
  EXPECT_EQ(parser.end.count, 37u);
  EXPECT_EQ(parser.end.how, "stopped by the digital input");
}

// A read that waited for a crossing keeps readings from before it,
// numbered up to 0 at times before 0; a run in bursts says each burst's
// start in a comment.
TEST(RecordingParser, ReadsRowsFromBeforeACrossingAndBursts) {
  RecordingParser parser;
  const std::vector<LineKind> kinds =
      Kinds(parser,
            "# adc786: read\nreading,time_s,code_0_mV\n# burst 1: 2027-01-03T15:25:11.106+00:00\n"
            "-1,-0.000572,1.250\n0,-0.000286,1.240\n1,0.000000,1.260\n");
  EXPECT_EQ(kinds, (std::vector<LineKind>{LineKind::kHeaderComment, LineKind::kColumns, LineKind::kComment,
                                          LineKind::kRow, LineKind::kRow, LineKind::kRow}));
  // The key is all that stands before the first colon, space and number included; the colons of
  // the time belong to the value. The three rows after it leave the comment in place.
  EXPECT_EQ(parser.comment.first, "burst 1");
  EXPECT_EQ(parser.row.number, 1);
  // The first parser's row now holds reading 1, so a second parser stops after the earliest row to
  // show its negative number and time.
  RecordingParser before;
  Kinds(before, "# adc786: read\nreading,time_s,code_0_mV\n-1,-0.000572,1.250\n");
  EXPECT_EQ(before.row.number, -1);
  EXPECT_DOUBLE_EQ(before.row.time, -0.000572);
}

TEST(RecordingParser, ReadsAReadCsvInAnyUnit) {
  RecordingParser parser;
  Kinds(parser,
        "# adc786: read\n# range: bipolar\n# averaging: 16\n# code: 17 (channel 1, sub-channel 1)\n"
        "reading,time_s,code_17_counts\n1,0.000119,524288.0625\n# end: 1 readings (complete)\n");
  EXPECT_EQ(parser.header.command, "read");
  EXPECT_EQ(parser.header.codes, (std::vector<uint32_t>{17}));
  EXPECT_EQ(parser.header.unit, RecordingUnit::kCounts);
  // With averaging 16 a reading in counts can fall between codes: 0.0625 is 1/16. Values are
  // therefore doubles even in this unit.
  EXPECT_EQ(parser.values, (std::vector<double>{524288.0625}));
  EXPECT_EQ(parser.end.how, "complete");
}

TEST(RecordingParser, ReadsBothTextForms) {
  RecordingParser scan;
  // The first row fixes the form and the number of points: three values after the scan number give
  // point_1 to point_3. A value as wide as -5000.000 fills its field, leaving a single space
  // before it.
  Kinds(scan, "1        -0.000   -0.010 -5000.000\n2         1.250    0.009    4.096\n");
  EXPECT_EQ(scan.header.form, RecordingForm::kScanText);
  EXPECT_EQ(scan.header.command, "scan");
  EXPECT_EQ(scan.header.columns, (std::vector<std::string>{"scan", "point_1", "point_2", "point_3"}));
  EXPECT_EQ(scan.row.number, 2);
  // NaN equals nothing, itself included, so it needs isnan rather than a comparison.
  EXPECT_TRUE(std::isnan(scan.row.time));
  EXPECT_EQ(scan.values, (std::vector<double>{1.25, 0.009, 4.096}));

  // A run in bursts says each burst's start, also in text.
  RecordingParser bursts;
  EXPECT_EQ(Kinds(bursts,
                  "# burst 1: 2027-01-03T16:54:09.743+00:00\n1      1249.990\n"
                  "# burst 2: 2027-01-03T16:54:10.743+00:00\n1      1250.019\n"),
            (std::vector<LineKind>{LineKind::kComment, LineKind::kRow, LineKind::kComment, LineKind::kRow}));
  // The burst comment comes before any row, yet the form is still found from the row after it.
  EXPECT_EQ(bursts.header.form, RecordingForm::kScanText);

  RecordingParser read;
  // Here the first field is a time with decimals, where the scan export has a whole number.
  Kinds(read, "  0.000007   1250.003\n  0.000233  -1250.000\n");
  EXPECT_EQ(read.header.form, RecordingForm::kReadText);
  EXPECT_EQ(read.header.command, "read");
  EXPECT_DOUBLE_EQ(read.row.time, 0.000233);
  EXPECT_EQ(read.values, (std::vector<double>{-1250.0}));
}

// What is not a recording is refused at its first wrong line, which the
// error names with what was expected there.
TEST(RecordingParser, RefusesWhatIsNotARecordingNamingTheLine) {
  // The text, the line its error must name, and a part of the message to look for.
  struct Case {
    const char* text;
    uint64_t line;
    const char* expected;
  };
  const Case cases[] = {
      {"name,value\nx,1\n", 1, "a recording"},
      {"# a note\n", 1, "a recording's first line, '# adc786: scan'"},
      {"# adc786: scan\nscan,time,code_0_mV\n", 2, "the header row scan,time_s,code_<c>_<unit>"},
      {"# adc786: scan\nscan,time_s,code_0_mV,code_1_uV\n", 2, "(one unit: mV, uV, V or counts)"},
      {"# adc786: read\nreading,time_s,code_0_mV\n1,0.1,2.0\n2,0.2\n", 4,
       "a row of 3 comma-separated numbers (reading,time_s,code_0_mV)"},
      {"# adc786: scan\nscan,time_s,code_0_mV\n1,0.0,abc\n", 3, "a row of 3 comma-separated numbers"},
      {"# adc786: scan\nscan,time_s,code_0_mV\n1,0.0,1.5,\n", 3, "a row of 3 comma-separated numbers"},
      {"# adc786: scan\nscan,time_s,code_0_mV\n# end: 0 scans (complete)\n1,0.0,1.0\n", 4, "nothing after"},
      {"# adc786: scan\nscan,time_s,code_0_mV\n# end: soon\n", 3, "an end line"},
      {"1  2.000\n2  3.000  4.000\n", 2, "a line of the scan export"},
      {"1  2.000\n# comment\n", 2, "a line of the scan export"},
  };
  for (const Case& c : cases) {
    RecordingParser parser;
    const std::vector<LineKind> kinds = Kinds(parser, c.text);
    ASSERT_EQ(kinds.back(), LineKind::kError) << c.text;
    EXPECT_EQ(parser.error.line, c.line) << c.text;
    EXPECT_NE(ErrorText(parser.error).find(c.expected), std::string::npos) << ErrorText(parser.error);
    // A well-formed row cannot revive a failed parser; to go on, a caller needs a new one.
    EXPECT_EQ(ParseRecordingLine(parser, "1,0.0,1.0"), LineKind::kError);
  }
}

TEST(RecordingParser, ConvertsEachUnitToMillivolts) {
  EXPECT_DOUBLE_EQ(ValueToMillivolts(1.25, RecordingUnit::kMillivolts, false), 1.25);
  EXPECT_DOUBLE_EQ(ValueToMillivolts(1250.0, RecordingUnit::kMicrovolts, false), 1.25);
  EXPECT_DOUBLE_EQ(ValueToMillivolts(1.25, RecordingUnit::kVolts, false), 1250.0);
  // The scan csv's own conversion of a code, to the digits it prints.
  EXPECT_NEAR(ValueToMillivolts(1048575, RecordingUnit::kCounts, false), 4999.990, 0.0005);
  // The same code differs by range because the top code lies one step below 5000 mV, and a step is
  // about 0.0095 mV bipolar but 0.0048 mV unipolar. The tolerance is half of the last printed
  // digit.
  EXPECT_NEAR(ValueToMillivolts(1048575, RecordingUnit::kCounts, true), 4999.996, 0.0005);
  RecordingUnit unit;
  EXPECT_TRUE(UnitOfName("uV", unit));
  EXPECT_EQ(unit, RecordingUnit::kMicrovolts);
  // Unit names are matched with their case.
  EXPECT_FALSE(UnitOfName("mv", unit));
}

}  // namespace
