// A run's statistics end to end: the figures a run reports on the simulated
// board against the noise and drift it was set to, against the polled mode's
// effective bits, and against what adc786 stats finds in the run's own
// recording, whole, cut short, or written by an older version.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_run.h"
#include "measure/noise_statistics.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using Fields = std::map<std::string, std::string>;

// Each "# stats: code=0 n=..." line of a recording, as its fields.
std::vector<Fields> StatsLines(const std::string& recording) {
  std::vector<Fields> all;
  for (const std::string& line : Lines(recording)) {
    if (line.rfind("# stats: ", 0) != 0) continue;
    Fields fields;
    std::istringstream words(line.substr(9));
    for (std::string word; words >> word;)
      fields[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
    all.push_back(fields);
  }
  return all;
}

// The rows of adc786 stats --format csv, each as its fields by the head's names.
std::vector<Fields> StatsCsv(const std::string& csv) {
  const std::vector<std::string> lines = Lines(csv);
  std::vector<Fields> rows;
  if (lines.empty()) return rows;
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    return cells;
  };
  const std::vector<std::string> names = split(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> cells = split(lines[i]);
    Fields row;
    for (size_t c = 0; c < names.size() && c < cells.size(); ++c) row[names[c]] = cells[c];
    rows.push_back(row);
  }
  return rows;
}

// The rows of a csv recording: time and the value of its first value column.
struct Row {
  double time;
  double value;
};
std::vector<Row> Rows(const std::string& recording) {
  std::vector<Row> rows;
  for (const std::string& line : Lines(recording)) {
    if (line.empty() || line[0] == '#' || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    const size_t first = line.find(',');
    const size_t second = line.find(',', first + 1);
    rows.push_back({std::stod(line.substr(first + 1, second - first - 1)), std::stod(line.substr(second + 1))});
  }
  return rows;
}

double Number(const Fields& fields, const char* name) { return std::stod(fields.at(name)); }

// One step of the bipolar range; uniform rounding to it adds step^2 / 12 to
// the variance of a noise well above it (Sheppard's correction).
constexpr double kStepUv = 9.536743;
constexpr double kNoiseUv = 15.0;
const double kExpectedSdUv = std::sqrt(kNoiseUv * kNoiseUv + kStepUv * kStepUv / 12.0);

// 0.36 V an hour, 100 uV a second: a known drift, far above its error.
const std::string kBoard = "noise_uv = 15\nseed = 11\ninput.0 = dc 1.0\ninput.1 = ramp 0.36 0.5\n";

// The standard deviation of n readings of a normal noise has a standard
// error of sd / sqrt(2n); the slope of n readings over times t has one of
// sd / sqrt(sum (t - mean t)^2). The margins are four of them: a run fails
// by chance once in about 16000.
double SlopeErrorUvPerHour(const std::vector<Row>& rows, double sdUv) {
  double mean = 0;
  for (const Row& row : rows) mean += row.time;
  mean /= static_cast<double>(rows.size());
  double squares = 0;
  for (const Row& row : rows) squares += (row.time - mean) * (row.time - mean);
  return sdUv / std::sqrt(squares) * 3600.0;
}

struct NumbersCase {
  const char* name;
  std::vector<std::string> args;  // a run of one code, csv into run.csv
};
void PrintTo(const NumbersCase& c, std::ostream* os) { *os << c.name; }
class RunNumbers : public ::testing::TestWithParam<NumbersCase> {};

// The noise of a steady input, and the drift of the ramp, are what the
// board was set to within their statistical margins.
TEST_P(RunNumbers, TheNoiseAndTheDriftAreTheBoardsWithinTheirMargins) {
  for (const char* code : {"0", "1"}) {
    CommandFolder folder;
    folder.Write("nt786sim.cfg", kBoard);
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {code, "--format", "csv", "-o", "run.csv", "--quiet"});
    const CommandResult result = RunAdc786(folder, args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string recording = folder.Read("run.csv");
    const std::vector<Fields> stats = StatsLines(recording);
    ASSERT_EQ(stats.size(), 1u) << recording.substr(recording.size() - 400);
    const std::vector<Row> rows = Rows(recording);
    ASSERT_GE(rows.size(), 1000u);
    EXPECT_EQ(stats[0].at("n"), std::to_string(rows.size()));
    EXPECT_EQ(stats[0].at("failed"), "0");
    const double sdUv = Number(stats[0], "sd_uV");
    const double drift = Number(stats[0], "drift_uV_per_h");
    const double n = static_cast<double>(rows.size());
    if (std::string(code) == "0") {
      const double margin = 4 * kExpectedSdUv / std::sqrt(2 * n);
      EXPECT_NEAR(sdUv, kExpectedSdUv, margin) << "n " << n;
      EXPECT_NEAR(drift, 0.0, 4 * SlopeErrorUvPerHour(rows, kExpectedSdUv));
      // The polled mode's bits, by its own function and its own windows
      // of 200 readings: the run's figure is theirs for the noise set, and
      // the one most of its windows give.
      EXPECT_EQ(Number(stats[0], "bits"), EffectiveBits(kExpectedSdUv / 1000.0, 128));
      NoiseStatistics polled;
      std::map<double, int> windows;
      for (size_t i = 0; i < rows.size(); ++i) {
        UpdateStatistics(polled, rows[i].value, 128, 200);
        if ((i + 1) % 200 == 0) ++windows[polled.effectiveBits];
      }
      double most = 0;
      int most_count = 0;
      for (const auto& [bits, count] : windows)
        if (count > most_count) most = bits, most_count = count;
      EXPECT_EQ(Number(stats[0], "bits"), most);
    } else {
      // The ramp's own rise adds to the spread: the residual noise is the
      // board's, so the slope's error is taken from it.
      // A read's times are when each reading was taken; a scan's are those
      // of its grid, when it was due. On a busy machine a stop of the run's
      // thread takes scans late, and the input has moved on from where the
      // grid says: a quarter of the ramp allows a stop of a quarter of the
      // run, far beyond what a slope from wrong times could pass for.
      const bool grid = GetParam().args[0] == "scan";
      const double margin = grid ? 0.25 * 360000.0 : 4 * SlopeErrorUvPerHour(rows, kExpectedSdUv);
      EXPECT_NEAR(drift, 360000.0, margin) << "n " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ReadAndScan, RunNumbers,
    ::testing::Values(NumbersCase{"Read", {"read", "--count", "6000", "--sub"}},
                      NumbersCase{"Scan", {"scan", "--rate", "200", "--scans", "2000", "--codes"}}),
    [](const ::testing::TestParamInfo<NumbersCase>& info) { return std::string(info.param.name); });

// adc786 stats over a run's recording gives the figures the run's own end
// gave, field for field; over the same file cut short by a kill, those of
// its whole lines, and it says that the last one was left out.
TEST(StatsCommand, GivesTheRunsOwnFiguresAndThoseOfAFileCutShort) {
  CommandFolder folder;
  folder.Write("nt786sim.cfg", kBoard);
  const CommandResult scan = RunAdc786(folder, {"scan", "--codes", "0,1,0", "--rate", "max", "--delay", "0",
                                                "--scans", "500", "--format", "csv", "-o", "run.csv"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  const CommandResult read =
      RunAdc786(folder, {"read", "--count", "500", "--format", "csv", "-o", "read.csv", "--units", "uV"});
  ASSERT_EQ(read.status, 0) << read.err;
  for (const char* name : {"run.csv", "read.csv"}) {
    const std::vector<Fields> own = StatsLines(folder.Read(name));
    const CommandResult stats = RunAdc786(folder, {"stats", "--format", "csv", name});
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_EQ(stats.err, "");
    const std::vector<Fields> found = StatsCsv(stats.out);
    ASSERT_EQ(found.size(), own.size()) << stats.out;
    for (size_t i = 0; i < own.size(); ++i)
      for (const auto& [field, value] : own[i]) {
        EXPECT_EQ(found[i].at(field), value) << name << " " << field;
      }
  }

  // Cut in the middle of row 300: the whole rows before it count.
  const std::string whole = folder.Read("run.csv");
  size_t cut = whole.find("\n300,") + 8;
  folder.Write("cut.csv", whole.substr(0, cut));
  folder.Write("rows.csv", whole.substr(0, whole.find("\n300,") + 1));
  const CommandResult cutShort = RunAdc786(folder, {"stats", "--format", "csv", "cut.csv"});
  EXPECT_EQ(cutShort.status, 0) << cutShort.err;
  EXPECT_NE(cutShort.err.find("cut.csv: its last line (line "), std::string::npos) << cutShort.err;
  EXPECT_NE(cutShort.err.find("has no newline: cut short, left out"), std::string::npos) << cutShort.err;
  const CommandResult rows = RunAdc786(folder, {"stats", "--format", "csv", "rows.csv"});
  const std::vector<Fields> fromCut = StatsCsv(cutShort.out);
  const std::vector<Fields> fromRows = StatsCsv(rows.out);
  ASSERT_EQ(fromCut.size(), 3u) << cutShort.out;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fromCut[i].at("n"), "299");
    for (const auto& [field, value] : fromRows[i]) {
      if (field != "file") {
        EXPECT_EQ(fromCut[i].at(field), value) << field;
      }
    }
  }
  // The text form says that its end line is missing.
  const CommandResult text = RunAdc786(folder, {"stats", "cut.csv"});
  EXPECT_NE(text.out.find("299 rows taken; no end line"), std::string::npos) << text.out;
}

// A recording of an older version told its end at the top; stats reads it
// and says how that run ended. What is no recording is refused in one line
// that names the line and what was expected, and the other files are read.
TEST(StatsCommand, ReadsOldRecordingsAndRefusesWhatIsNone) {
  CommandFolder folder;
  folder.Write("old.csv",
               "# adc786: scan\n# start: 2026-12-01T08:00:00.000+01:00\n# address: 560\n"
               "# clock: 3.58 MHz class\n# range: bipolar\n# averaging: 1\n# rate: 1.000000 Hz\n"
               "# delay: 150 ms\n# codes: 4\n# scans: 3 of 100 (stopped by the digital input)\n"
               "scan,time_s,code_4_mV\n1,0.000000,0.500\n2,1.000000,0.510\n3,2.000000,0.520\n");
  folder.Write("notes.csv", "# adc786: scan\nscan,time_s,code_0_mV\n1,0.0,1.0\nhello\n");
  const CommandResult result = RunAdc786(folder, {"stats", "old.csv", "notes.csv", "absent.csv"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(
      result.out.find("old.csv: scan of 2026-12-01T08:00:00.000+01:00, 3 rows taken; 3 scans (stopped by the "
                      "digital input)"),
      std::string::npos)
      << result.out;
  // 10 uV a second over two seconds: 36000 uV an hour; the mean and spread.
  EXPECT_NE(result.out.find("   4          3       0.510000      8.165"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("36000.000"), std::string::npos) << result.out;
  const std::vector<std::string> err = Lines(result.err);
  ASSERT_EQ(err.size(), 2u) << result.err;
  EXPECT_EQ(err[0],
            "adc786 stats: notes.csv: line 4: expected a row of 3 comma-separated numbers "
            "(scan,time_s,code_0_mV); found 'hello'");
  EXPECT_NE(err[1].find("cannot open absent.csv"), std::string::npos) << err[1];

  // --from and --to in seconds into the run, and as times of day on the
  // recording's own clock (08:00:01 there is 07:00:01 UTC).
  const CommandResult bounded = RunAdc786(folder, {"stats", "--from", "1", "--to", "08:00:02", "old.csv"});
  EXPECT_EQ(bounded.status, 0) << bounded.err;
  EXPECT_NE(bounded.out.find("2 rows taken"), std::string::npos) << bounded.out;
  EXPECT_NE(bounded.out.find("0.515000"), std::string::npos) << bounded.out;
}

}  // namespace
