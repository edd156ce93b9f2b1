// Each command's --format takes the formats of its own table and no other,
// and its help is made from the table.
#include "cli/output_format.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/read_output.h"
#include "cli/scan_output.h"

namespace {

// Runs AddFormatOption through real CLI11 parses, against the tables of read and scan and a table
// with a single entry. Parse sets up a new app for each call and returns the outcome in this
// record: whether the parse passed, the format it left, and the message when it was refused. The
// last tests look at the option's texts and at FormatName directly.
struct Parsed {
  bool ok;
  OutputFormat format;
  std::string message;
};

template <typename Table>
Parsed Parse(const Table& table, std::vector<std::string> args) {
  CLI::App app("test", "adc786");
  // Starts as csv, so a result of text without --format shows that AddFormatOption itself set the
  // first choice.
  OutputFormat format = OutputFormat::kCsv;
  AddFormatOption(app, format, table);
  // CLI11 takes the first entry as the program's name. The other pointers lead into args, a copy
  // that lives until the parse is over.
  std::vector<char*> argv{const_cast<char*>("adc786")};
  for (std::string& a : args) argv.push_back(a.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    return {false, format, error.what()};
  }
  return {true, format, ""};
}

TEST(FormatOption, TheFirstOfTheTableWhenNoneIsGiven) {
  const Parsed read = Parse(kReadFormats, {});
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.format, OutputFormat::kText);
  const Parsed csv = Parse(kScanFormats, {"--format", "csv"});
  EXPECT_TRUE(csv.ok);
  EXPECT_EQ(csv.format, OutputFormat::kCsv);
}

// A name of a format the command does not write is refused, never taken for
// another format.
TEST(FormatOption, ANameOutsideTheCommandsTableIsRefused) {
  // Text is a format FormatName knows, yet it must be refused here because this table lacks it.
  const FormatChoice csvOnly[] = {{OutputFormat::kCsv, "rows"}};
  const Parsed text = Parse(csvOnly, {"--format", "text"});
  EXPECT_FALSE(text.ok);
  EXPECT_EQ(text.message, "--format: text not in {csv}");
  const Parsed json = Parse(kReadFormats, {"--format", "json"});
  EXPECT_FALSE(json.ok);
  EXPECT_EQ(json.message, "--format: json not in {text,csv}");
}

TEST(FormatOption, HelpAndTypeNameComeFromTheTable) {
  CLI::App app("test", "adc786");
  OutputFormat format = OutputFormat::kText;
  const CLI::Option* option = AddFormatOption(app, format, kReadFormats);
  EXPECT_EQ(option->get_description(),
            "text: time in seconds and the value (millivolts unless --units) a line; csv: '#' comment lines, a "
            "header row, then reading,time_s,code_<c>_<unit> rows, a '# stats: ' line and '# end: ...'");
  EXPECT_EQ(option->get_type_name(), "text|csv");
}

TEST(FormatOption, EveryFormatHasItsName) {
  EXPECT_STREQ(FormatName(OutputFormat::kText), "text");
  EXPECT_STREQ(FormatName(OutputFormat::kCsv), "csv");
}

}  // namespace
