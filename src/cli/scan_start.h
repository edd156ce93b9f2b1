// A scan's format for a run that starts on a condition: a burst's own
// comment line, the scans before a --start-when crossing held in a ring
// (made before the run) and written once it crosses, and the run's end
// line written once, after its last burst.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_start.h"
#include "stream/scan_queue.h"
#include "stream/stream_format.h"

struct StartedScans {
  bool writeBegin = true;      // the format's head: the first burst's only
  std::string burstLine;       // "# burst 2: ...\n" before the scans; empty for none
  std::optional<LevelCrossing> when;
  uint32_t point = 0;          // the data point --start-when watches
  uint32_t points = 1;
  uint32_t polarity = 0;
  uint64_t pre = 0;            // scans kept from before the crossing
  uint64_t wanted = 0;         // scans from the crossing on; 0: until stopped
  int64_t* numberShift = nullptr;  // the inner format's, set at the crossing
};

class StartedFormat : public StreamFormat {
 public:
  StartedFormat(StreamFormat& inner, ScanQueue& queue, const StartedScans& settings);
  void Begin(std::string& out) override;
  void Scan(uint64_t number, const uint32_t* codes, std::string& out) override;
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
  std::vector<uint32_t> ring_;  // pre scans of points codes each
  uint64_t ringNext_ = 0;
  uint64_t ringHeld_ = 0;
  bool crossed_ = false;
  uint64_t after_ = 0;    // scans from the crossing on
  uint64_t written_ = 0;
  bool burstLineDue_ = true;
  bool last_ = false;
  uint64_t total_ = 0;
};
