// What adc786 scan writes: its formats (the export's text, csv), the format
// of a run that starts on a condition, and how the run ended.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/scan_acquisition.h"
#include "cli/recording_statistics.h"
#include "cli/run_header.h"
#include "cli/run_start.h"
#include "cli/shared_options.h"
#include "cli/value_text.h"
#include "stream/scan_queue.h"
#include "stream/stream_format.h"
#include "stream/stream_output.h"
#include "stream/stream_writer.h"

// The csv form of a scan: its header row, and one row per scan,
// "scan,time_s,code_<c>_mV,...", time_s being when the scan started, on
// the run's clock from the run's start (the unit is the one asked for: mV,
// uV, V or counts).
// The header row: "scan,time_s,code_0_mV,code_16_mV,code_0_mV_2". A code
// that comes again gets its count, so that every column has a name of its
// own (a dictionary reader would otherwise keep only the last).
// The unit's name ends each value column's: "code_0_uV", "code_0_counts".
std::string CsvHeaderRow(const uint32_t* codes, uint32_t points, RecordingUnit unit = RecordingUnit::kMillivolts);

// Appends scan `number`'s row (from 1; those kept from before a crossing
// up to 0), started startMicros after the run's start (before scan 1's, for
// those kept from before a crossing): its time in seconds to the
// microsecond, exact at any length; each value in text's unit and digits.
void AppendCsvRow(std::string& out, int64_t number, int64_t startMicros, const uint32_t* codes, uint32_t points,
                  const ValueText& text);

// The csv's line before its end when scans were late:
// "# late: 30 scans more than 10 ms after their grid time, the latest by 2870.312 ms"
// (the run's rate says what makes a scan late).
std::string CsvLateLine(uint64_t late, double mostLateMicros, double rateHz);

// What adc786 scan writes, in each of its formats: the run's header as one
// record, and a table of the formats, each making the stream writer's
// format (stream/stream_format.h) with its begin, its scans and its end,
// and gathering each point's statistics from the text it wrote.
// The header of a scan, as it is known when the run starts: every run's,
// the rate, the delay, the data points' codes and the scans asked for.
struct ScanHeader {
  RunHeader run;
  double rateHz;
  uint32_t delayMs;
  std::vector<uint32_t> codes;
  uint64_t scans;  // 0: until stopped
  uint32_t polarity;
  ValueText values{};  // the csv's unit and digits
  // Filled by the format, on the writer's thread, with each scan as it was
  // written; read once the writer has finished. May be null.
  RecordingStatistics* statistics = nullptr;
  // How the run started, for one that waited ("at ...", "when code 0 went
  // above 1000 mV"): a comment line of the csv.
  std::string started;
  // Scan n is written as number n - *numberShift when set: the scans kept
  // from before a --start-when crossing come before scan 1, numbered up to 0.
  const int64_t* numberShift = nullptr;
};

struct ScanFormat {
  OutputFormat format;
  const char* help;
  std::unique_ptr<StreamFormat> (*make)(const ScanHeader& header);
};

extern const ScanFormat kScanFormats[2];

// A scan's format for a run that starts on a condition: a burst's own
// comment line, the scans before a --start-when crossing held in a ring
// (made before the run) and written once it crosses, and the run's end
// line written once, after its last burst.
struct StartedScans {
  bool writeBegin = true;  // the format's head: the first burst's only
  std::string burstLine;   // "# burst 2: ...\n" before the scans; empty for none
  std::optional<LevelCrossing> when;
  uint32_t point = 0;  // the data point --start-when watches
  uint32_t points = 1;
  uint32_t polarity = 0;
  uint64_t pre = 0;                // scans kept from before the crossing
  uint64_t wanted = 0;             // scans from the crossing on; 0: until stopped
  int64_t* numberShift = nullptr;  // the inner format's, set at the crossing
};

class StartedFormat : public StreamFormat {
 public:
  StartedFormat(StreamFormat& inner, ScanQueue& queue, const StartedScans& settings);
  void Begin(std::string& out) override;
  void Scan(uint64_t number, int64_t startMicros, const uint32_t* codes, std::string& out) override;
  void Late(uint64_t late, double mostLateMicros, std::string& out) override {
    if (last_) inner_.Late(late, mostLateMicros, out);
  }
  void End(uint64_t scans, const std::string& how, std::string& out) override;

  // Before the writer's Finish: the run's last burst writes the end line,
  // with the scans of every burst.
  void SetLast(uint64_t scansOfTheRun) {
    last_ = true;
    total_ = scansOfTheRun;
  }
  // The scans this burst wrote (those kept from before a crossing too), and
  // whether a --start-when run took all it wanted.
  uint64_t Written() const { return written_; }
  bool TookAll() const { return settings_.wanted > 0 && after_ >= settings_.wanted; }

 private:
  StreamFormat& inner_;
  ScanQueue& queue_;
  StartedScans settings_;
  std::optional<CrossingWatch> watch_;
  std::vector<uint32_t> ring_;       // pre scans of points codes each
  std::vector<int64_t> ringStarts_;  // and when each started
  int64_t origin_ = 0;               // the crossing scan's start: time 0
  uint64_t ringNext_ = 0;
  uint64_t ringHeld_ = 0;
  bool crossed_ = false;
  uint64_t after_ = 0;  // scans from the crossing on
  uint64_t written_ = 0;
  bool burstLineDue_ = true;
  bool last_ = false;
  uint64_t total_ = 0;
};

// How a scripted scan ended, in the three places it is told: the csv's last
// comment line ("complete", "stopped by SIGTERM"), the one line on standard
// error, and the exit status.
struct ScanEnd {
  ScanRunEnd run;        // how the sampling run ended, and its scans
  uint64_t asked = 0;    // scans asked for; 0: until stopped
  int stopSignal = 0;    // the first stop signal, 0 for none
  double rateHz = 0;     // the run's rate, for what makes a scan late
  WriterReport written;  // what reached the output
  std::string lost;      // a remote run's lost connection, as the message names it
};

// The words for how the run ended: "complete", "stopped by Ctrl+C",
// "stopped by SIGHUP", "stopped by the digital input", "the converter
// stopped answering", "the output could not keep up", "scan 19 was late".
std::string EndText(const ScanEnd& end);

// Tells on standard error what the user must know (nothing for a complete
// run whose scans were all on time, or for a reader of standard output that
// went away, as `| head` does) and returns the exit status.
int ReportScanEnd(const ScanEnd& end, const StreamOutput& output);
