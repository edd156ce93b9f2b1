// Each file is read as a stream (recording_summary.h) and its figures are
// written as soon as it is read; a file refused is named with the line
// that refused it, and the others are still read.
#include "cli/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_report.h"
#include "cli/json_writer.h"
#include "cli/recording_summary.h"
#include "cli/shared_options.h"
#include "cli/stats_text.h"

namespace {

constexpr const char* kCommand = "stats";

// The csv words repeat the column names of kFields in stats_text.cc behind a leading file column,
// so a field added or renamed there has to be changed here too.
const FormatChoice kStatsFormats[] = {
    {OutputFormat::kText, "a heading line a file, then a table of a row a code"},
    {OutputFormat::kCsv,
     "file,code,n,mean_mV,sd_uV,sd_counts,min_mV,max_mV,pp_uV,bits,drift_uV_per_h,failed rows"},
    {OutputFormat::kJson, "an array of an object a file, each with its stats array"},
};

// Quotes a name only when it holds a comma, a quote or a line break, and doubles each quote
// inside: a,b"c becomes "a,b""c", while run.csv goes out as it is.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The form is tested before the end line, so a text recording is not called cut short merely
// because it has no end line.
std::string EndWords(const RecordingSummary& summary) {
  if (summary.header.form != RecordingForm::kCsv) return "the text form says nothing of how the run ended";
  if (!summary.hasEnd) return "no end line: cut short, or still going";
  const char* what = summary.header.command == "read" ? " readings (" : " scans (";
  return std::to_string(summary.end.count) + what + summary.end.how + ")";
}

}  // namespace

// The options are bound by reference and filled when app parses, so the caller's StatsOptions must
// outlive that parse. The subcommand returned belongs to app.
CLI::App* AddStatsCommand(CLI::App& app, StatsOptions& options) {
  CLI::App* stats = app.add_subcommand(
      "stats", "The statistics of every code of recordings made by adc786 scan or read, csv or text.");
  stats->add_option("FILE", options.files, "recordings to read (csv or text, also cut short or still growing)")
      ->required()
      ->type_name("FILE...");
  // Only checks: the parsed bound is dropped and the option keeps its text, which RunStats parses
  // again.
  auto bound = Checked([](const std::string& text, std::string& error) {
    RunBound parsed;
    return ParseRunBound(text, parsed, error);
  });
  stats
      ->add_option("--from", options.from,
                   "take the rows from this time on: seconds into the run (90, 30m, 8h) or a time of day "
                   "(14:30, 14:30:15) on the recording's clock")
      ->type_name("TIME")
      ->check(bound);
  stats->add_option("--to", options.to, "take the rows up to this time, as --from")
      ->type_name("TIME")
      ->check(bound);
  AddSharedOption(*stats, OptionId::kCodes, options);
  AddSharedFormat(*stats, options, kStatsFormats);
  stats->footer(
      "The figures are those a run's end gives: the readings, their mean, standard deviation (divisor n, in uV\n"
      "and in counts of the range), extremes, peak to peak, effective bits by the polled mode's rule, and the\n"
      "drift, the least-squares slope over the rows taken. --codes takes only those codes' columns. A last line "
      "without its newline (a run ended by\n"
      "kill -9) is left out, and said so. The scan export carries no times: no drift, no --from or --to.\n"
      "Text recordings are taken to be in millivolts, on the bipolar range.\n\n"
      "Exit status: 0 done, 1 a file could not be read or is no recording (the others are still read).");
  return stats;
}

// Expects options that passed AddStatsCommand's checks. The bounds are parsed here without looking
// at the result, and emplace sets the bound before the parse, so an unchecked bad text would still
// count as a bound.
int RunStats(const StatsOptions& options) {
  SummaryRequest request;
  std::string error;
  if (options.from) ParseRunBound(*options.from, request.from.emplace(), error);
  if (options.to) ParseRunBound(*options.to, request.to.emplace(), error);
  if (options.run.scan && options.run.scan->codes) request.codes = *options.run.scan->codes;

  // Once set to kExitError it is not set back: with one refused file among three, the other two
  // are written and the exit status still tells.
  int status = kExitDone;
  JsonWriter json;
  if (options.format == OutputFormat::kJson) json.BeginArray();
  // True until a file's figures have been taken, not just until the first name is passed: when the
  // first file is refused, the csv header comes with the second.
  bool first = true;
  for (const std::string& name : options.files) {
    const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // Kept at once, before another call can change errno.
      const int openError = errno;
      ReportError(kCommand, "cannot open %s (%s)", name.c_str(), std::strerror(openError));
      status = kExitError;
      continue;
    }
    const RecordingSummary summary = SummarizeRecording(fd, request);
    // Standard input stays open. Were it closed, the next open could be given number 0, and that
    // file would pass for standard input here.
    if (fd != STDIN_FILENO) ::close(fd);
    // Tested before anything is added to out or json, so a refused file leaves no half-written row
    // or object behind.
    if (!summary.error.empty()) {
      ReportError(kCommand, "%s: %s", name.c_str(), summary.error.c_str());
      status = kExitError;
      continue;
    }
    // Only a warning: the whole lines before the cut still give their figures, and status is left
    // alone.
    if (summary.cutShort)
      ReportWarning(kCommand, "%s: its last line (line %llu) has no newline: cut short, left out", name.c_str(),
                    static_cast<unsigned long long>(summary.cutLine));
    const std::vector<StatsRow> rows = StatsRowsOf(summary.statistics);
    // Stays empty for json, which gathers in its writer instead.
    std::string out;
    switch (options.format) {
      case OutputFormat::kText:
        if (!first) out += "\n";
        out += name + ": " + summary.header.command + (summary.header.start.empty() ? "" : " of ") +
               summary.header.start + ", " + std::to_string(summary.rows) + " rows taken; " + EndWords(summary) +
               "\n";
        out += StatsTable(rows);
        break;
      case OutputFormat::kCsv: {
        // StatsCsv gives a header with every table. It is cut off at the first newline and written
        // for the first file only, with "file," before it; then "2,3600,..." becomes
        // "run.csv,2,3600,...".
        const std::string table = StatsCsv(rows);
        size_t at = table.find('\n') + 1;
        if (first) out += "file," + table.substr(0, at);
        // Relies on every row ending in a newline: without one, find gives npos, next wraps to 0
        // and the walk starts over at the header. A table without rows has at equal to its size
        // and skips the loop.
        while (at < table.size()) {
          const size_t next = table.find('\n', at) + 1;
          out += CsvField(name) + "," + table.substr(at, next - at);
          at = next;
        }
        break;
      }
      case OutputFormat::kJson:
        json.BeginObject();
        json.Key("file");
        json.String(name);
        json.Key("command");
        json.String(summary.header.command);
        json.Key("start");
        json.String(summary.header.start);
        json.Key("rows");
        json.Number(static_cast<int64_t>(summary.rows));
        json.Key("end");
        if (summary.hasEnd) {
          json.BeginObject();
          json.Key("count");
          json.Number(static_cast<int64_t>(summary.end.count));
          json.Key("how");
          json.String(summary.end.how);
          json.EndObject();
        } else {
          json.Number(std::nan(""));  // null: no end line
        }
        json.Key("cut_short");
        json.Bool(summary.cutShort);
        json.Key("stats");
        StatsJson(json, rows);
        json.EndObject();
        break;
    }
    first = false;
    // Outside the switch, so this break leaves the loop over the files: after a short write the
    // remaining ones are not read.
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) break;
  }
  // The array is written in one piece after the last file, so it is closed even when files were
  // refused; with all of them refused it is an empty array.
  if (options.format == OutputFormat::kJson) {
    json.EndArray();
    std::fputs(json.Text().c_str(), stdout);
  }
  // stdout is buffered, so a full disk may show only at this flush. EPIPE, a reader that left
  // early, is not reported, and the files' own status stands.
  if (std::fflush(stdout) != 0 && errno != EPIPE) {
    ReportError(kCommand, "cannot write to standard output (%s)", std::strerror(errno));
    return kExitError;
  }
  return status;
}
