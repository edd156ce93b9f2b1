// The text format is the scanning mode's export, line for line; the csv one
// starts with the comment lines known when the run starts and its header
// row, and ends with each point's statistics and a comment line that says
// how the run ended, so that a file cut short by any means shows it by the
// line it lacks. Each format reads back the line it has just written with
// the recording parser and feeds the statistics from it: the figures are
// those of the text as written, the same that adc786 stats finds in it.
#include "cli/scan_output.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/scan_csv.h"
#include "cli/stats_text.h"
#include "measure/scan_text.h"

namespace {

// Feeds each complete line of text (from `from` on) to the parser.
void ParseLines(RecordingParser& parser, const std::string& text, size_t from) {
  while (from < text.size()) {
    const size_t newline = text.find('\n', from);
    if (newline == std::string::npos) return;
    ParseRecordingLine(parser, std::string_view(text).substr(from, newline - from));
    from = newline + 1;
  }
}

// The statistics of the points, labelled by their codes.
void StartStatistics(const ScanHeader& header, const RecordingParser& parser) {
  if (header.statistics == nullptr) return;
  StartRecordingStatistics(*header.statistics, parser.header);
  header.statistics->codes.clear();
  for (uint32_t code : header.codes) header.statistics->codes.push_back(std::to_string(code));
  header.statistics->unipolar = header.polarity == 0;
  header.statistics->columns.assign(header.codes.size(), RunStatistics{});
}

class TextFormat : public StreamFormat {
 public:
  explicit TextFormat(const ScanHeader& header) : header_(header), points_(static_cast<uint32_t>(header.codes.size())) {}
  void Begin(std::string&) override {}
  void Scan(uint64_t number, const uint32_t* codes, std::string& out) override {
    char line[kMaxScanLine];
    const int64_t shown =
        static_cast<int64_t>(number) - (header_.numberShift != nullptr ? *header_.numberShift : 0);
    const char* end = AppendScanLine(line, shown > 0 ? static_cast<uint64_t>(shown) : 1, codes, points_,
                                     header_.polarity);
    if (shown > 0) {
      out.append(line, static_cast<size_t>(end - line));
    } else {
      // A scan from before the crossing: its number as the export writes
      // one ("%-5ld "), and the values as scan 1's line has them.
      char number_[32];
      std::snprintf(number_, sizeof number_, "%-5lld ", static_cast<long long>(shown));
      out += number_;
      out.append(line + 6, static_cast<size_t>(end - line - 6));
    }
    if (header_.statistics == nullptr) return;
    if (ParseRecordingLine(parser_, std::string_view(line, static_cast<size_t>(end - line - 1))) != LineKind::kRow)
      return;
    if (number == 1) StartStatistics(header_, parser_);
    // The export carries no time; the run knows each scan's on its grid.
    AddRecordingRow(*header_.statistics, parser_.values,
                    static_cast<double>(shown - 1) * header_.scanPeriodMs / 1000.0);
  }
  void End(uint64_t, const std::string&, std::string&) override {}

 private:
  ScanHeader header_;
  uint32_t points_;
  RecordingParser parser_;
};

// Blank-separated, so that every comment line is a single csv field.
std::string CodeList(const std::vector<uint32_t>& codes) {
  std::string list;
  for (size_t p = 0; p < codes.size(); ++p) {
    if (p > 0) list += ' ';
    list += std::to_string(codes[p]);
  }
  return list;
}

class CsvFormat : public StreamFormat {
 public:
  explicit CsvFormat(const ScanHeader& header) : header_(header) {}
  void Begin(std::string& out) override {
    const size_t from = out.size();
    RunHeader run = header_.run;
    run.started = header_.started;
    HeaderLines lines = CsvHeaderLines(run);
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.6f Hz", header_.rateHz);
    lines.push_back({"rate", rate});
    lines.push_back({"delay", std::to_string(header_.delayMs) + " ms"});
    lines.push_back({"codes", CodeList(header_.codes)});
    lines.push_back({"scans", header_.scans > 0 ? std::to_string(header_.scans) : "until stopped"});
    out += CommentLines(lines);
    out += CsvHeaderRow(header_.codes.data(), static_cast<uint32_t>(header_.codes.size()), header_.values.unit);
    ParseLines(parser_, out, from);
    StartStatistics(header_, parser_);
  }
  void Scan(uint64_t number, const uint32_t* codes, std::string& out) override {
    const size_t from = out.size();
    const int64_t shown =
        static_cast<int64_t>(number) - (header_.numberShift != nullptr ? *header_.numberShift : 0);
    AppendCsvRow(out, shown, header_.scanPeriodMs, codes, static_cast<uint32_t>(header_.codes.size()),
                 header_.values);
    if (header_.statistics == nullptr) return;
    if (ParseRecordingLine(parser_, std::string_view(out).substr(from, out.size() - from - 1)) == LineKind::kRow)
      AddRecordingRow(*header_.statistics, parser_.values, parser_.row.time);
  }
  void End(uint64_t scans, const std::string& how, std::string& out) override {
    if (header_.statistics != nullptr)
      for (const StatsRow& row : StatsRowsOf(*header_.statistics)) out += StatsCommentLine(row);
    out += "# end: " + std::to_string(scans) + " scans (" + how + ")\n";
  }

 private:
  ScanHeader header_;
  RecordingParser parser_;
};

template <typename Format>
std::unique_ptr<StreamFormat> Make(const ScanHeader& header) {
  return std::make_unique<Format>(header);
}

}  // namespace

const ScanFormat kScanFormats[2] = {
    {OutputFormat::kText, "the scanning mode's export format", Make<TextFormat>},
    {OutputFormat::kCsv,
     "'#' comment lines, then scan,time_s,code_<c>_<unit>,... rows, then a '# stats: ' line a code and "
     "'# end: ...'",
     Make<CsvFormat>},
};
