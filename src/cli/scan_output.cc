// The text format is the scanning mode's export, line for line; the csv one
// starts with the comment lines known when the run starts and its header
// row, and ends with a comment line that says how the run ended, so that a
// file cut short by any means shows it by the line it lacks.
#include "cli/scan_output.h"

#include <cstdio>
#include <string>

#include "cli/scan_csv.h"
#include "measure/scan_text.h"

namespace {

class TextFormat : public StreamFormat {
 public:
  explicit TextFormat(const ScanHeader& header) : points_(static_cast<uint32_t>(header.codes.size())),
                                                  polarity_(header.polarity) {}
  void Begin(std::string&) override {}
  void Scan(uint64_t number, const uint32_t* codes, std::string& out) override {
    char line[kMaxScanLine];
    const char* end = AppendScanLine(line, number, codes, points_, polarity_);
    out.append(line, static_cast<size_t>(end - line));
  }
  void End(uint64_t, const std::string&, std::string&) override {}

 private:
  uint32_t points_;
  uint32_t polarity_;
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
    HeaderLines lines = CsvHeaderLines(header_.run);
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.6f Hz", header_.rateHz);
    lines.push_back({"rate", rate});
    lines.push_back({"delay", std::to_string(header_.delayMs) + " ms"});
    lines.push_back({"codes", CodeList(header_.codes)});
    lines.push_back({"scans", header_.scans > 0 ? std::to_string(header_.scans) : "until stopped"});
    out += CommentLines(lines);
    out += CsvHeaderRow(header_.codes.data(), static_cast<uint32_t>(header_.codes.size()));
  }
  void Scan(uint64_t number, const uint32_t* codes, std::string& out) override {
    AppendCsvRow(out, number, header_.scanPeriodMs, codes, static_cast<uint32_t>(header_.codes.size()),
                 header_.polarity);
  }
  void End(uint64_t scans, const std::string& how, std::string& out) override {
    out += "# end: " + std::to_string(scans) + " scans (" + how + ")\n";
  }

 private:
  ScanHeader header_;
};

template <typename Format>
std::unique_ptr<StreamFormat> Make(const ScanHeader& header) {
  return std::make_unique<Format>(header);
}

}  // namespace

const ScanFormat kScanFormats[2] = {
    {OutputFormat::kText, "the scanning mode's export format", Make<TextFormat>},
    {OutputFormat::kCsv, "'#' comment lines, then scan,time_s,code_<c>_mV,... rows, then '# end: ...'",
     Make<CsvFormat>},
};
