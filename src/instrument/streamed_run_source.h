// The instrument's runs: each one a streamed run (stream/scan_stream.h) on a
// sampling thread of its own, filling a queue made at Start that the
// server's thread empties as the client asks for readings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "instrument/run_source.h"
#include "stream/scan_queue.h"

// The readings buffer of a run: ten seconds of scans at its rate, as the
// scripted scan's queue, or the whole run when it is shorter. A client
// that falls further behind than that stops the run (RunEnd::kBufferFull).
inline constexpr double kBufferedSeconds = 10.0;
size_t BufferedScansFor(const RunRequest& request);

class StreamedRunSource final : public RunSource {
 public:
  StreamedRunSource() = default;
  ~StreamedRunSource() override;  // ends the run, if one goes on
  StreamedRunSource(const StreamedRunSource&) = delete;
  StreamedRunSource& operator=(const StreamedRunSource&) = delete;

  // Every call is made on one thread (the server's): the queue's consumer.
  bool Start(const RunRequest& request, std::string& reason) override;
  // Returns once the sampling thread has ended: within a conversion, or a
  // slice of a sleeping wait.
  void Abort() override;
  bool Running() const override;
  bool Finished() const override;
  bool EndedByInput() const override;
  RunOutcome LastEnd() const override;
  uint64_t ReadingsWaiting() const override;
  void TakeReadings(uint64_t most, std::vector<double>& volts) override;
  void CopyReadings(uint64_t most, std::vector<double>& volts) const override;
  void Discard() override;

  // Scans the current run's buffer holds (0 before the first run).
  size_t BufferScans() const { return queue_ ? queue_->Capacity() : 0; }

 private:
  // The sampling thread's whole work: the settling wait, then the run.
  void Sample();
  // Readings of the oldest scans, from the point not yet taken on; the
  // number of whole scans they used up.
  size_t Copy(uint64_t most, std::vector<double>& volts, uint32_t& nextPoint) const;
  void JoinSampler();

  std::unique_ptr<ScanQueue> queue_;
  // The run's own while it goes: only the sampling thread touches it then.
  Configuration cfg_;
  uint64_t scans_ = 0;  // 0: until stopped
  uint32_t polarity_ = kBipolarRange;
  uint32_t points_ = 1;
  // Points of the oldest waiting scan already taken by TakeReadings.
  uint32_t pointsTaken_ = 0;
  bool aborted_ = false;
  std::thread sampler_;
};
