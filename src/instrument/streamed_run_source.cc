// The sampling thread is made with the stop signals blocked, so that they
// reach the server's thread in its ppoll() and never this one; a stop still
// ends the run, through the board layer's stop request that their handler
// sets. Everything the run needs (the queue, its Configuration) is made
// before the thread starts, so that the run only converts, sums and
// publishes.
#include "instrument/streamed_run_source.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>

#include "board/model786.h"
#include "stream/scan_stream.h"

// A finite run needs no more room than its own scans, and a count of 0 is raised to 1 as in Start.
// At 1000 scans a second, 1000 scans give 1000 and 100000 give the ten-second 10000.
size_t BufferedScansFor(const RunRequest& request) {
  const size_t tenSeconds = QueueScansFor(request.cfg.scanRate, kBufferedSeconds);
  if (request.endless) return tenSeconds;
  return std::min<size_t>(tenSeconds, std::max<uint32_t>(request.cfg.scansPerRun, 1));
}

StreamedRunSource::~StreamedRunSource() {
  Abort();
  // Abort returns early when the run has already ended by itself, and destroying a std::thread
  // that is still joinable terminates the program.
  JoinSampler();
}

bool StreamedRunSource::Start(const RunRequest& request, std::string& reason) {
  // The previous thread must be over before the queue and cfg_ it works on are replaced.
  JoinSampler();
  queue_.reset();
  cfg_ = request.cfg;
  scans_ = request.endless ? 0 : std::max<uint32_t>(cfg_.scansPerRun, 1);
  polarity_ = cfg_.polarity;
  // At least 1, since Copy moves to the next scan when its point index reaches points_.
  points_ = std::max<uint32_t>(cfg_.pointsPerScan, 1);
  pointsTaken_ = 0;
  aborted_ = false;
  queue_ = std::make_unique<ScanQueue>(BufferedScansFor(request), points_);

  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  // A new thread inherits its creator's signal mask, so the block has to surround the creation;
  // the caller's own mask is put back afterwards, even when that failed.
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  try {
    sampler_ = std::thread([this] { Sample(); });
  } catch (const std::system_error& e) {
    reason = std::string("no thread for the run: ") + e.what();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!sampler_.joinable()) {
    // Without a thread nothing would ever mark this queue ended, and Running() would stay true.
    queue_.reset();
    return false;
  }
  return true;
}

void StreamedRunSource::Sample() {
  if (!PrepareStreamedRun(cfg_, *queue_)) {
    // Marking the end here lets Finished() turn true though no scan was made; LastEnd reports it
    // as kAborted with 0 scans.
    queue_->MarkEnded({ScanResult::kStoppedByRequest, 0});
    return;
  }
  RunScanStream(cfg_, *queue_, scans_);
}

void StreamedRunSource::Abort() {
  if (!Running()) return;
  aborted_ = true;
  queue_->AskToStop();
  JoinSampler();
}

void StreamedRunSource::Discard() {
  Abort();
  JoinSampler();
  queue_.reset();
  pointsTaken_ = 0;
}

void StreamedRunSource::JoinSampler() {
  if (sampler_.joinable()) sampler_.join();
}

bool StreamedRunSource::Running() const { return queue_ && !queue_->Ended(); }

bool StreamedRunSource::Finished() const { return queue_ && queue_->Ended(); }

bool StreamedRunSource::EndedByInput() const { return LastEnd().how == RunEnd::kStoppedByInput; }

RunOutcome StreamedRunSource::LastEnd() const {
  if (!Finished()) return {};
  const ScanRunEnd end = queue_->End();
  RunOutcome outcome{RunEnd::kAborted, end.completed};
  switch (end.result) {
    case ScanResult::kComplete:
      outcome.how = RunEnd::kComplete;
      break;
    case ScanResult::kStoppedByInput:
      outcome.how = RunEnd::kStoppedByInput;
      break;
    case ScanResult::kStoreFull:
      outcome.how = RunEnd::kBufferFull;
      break;
    case ScanResult::kTimedOut:
      outcome.how = RunEnd::kConverterTimeout;
      break;
    default:
      outcome.how = RunEnd::kAborted;
      break;
  }
  return outcome;
}

uint64_t StreamedRunSource::ReadingsWaiting() const {
  if (!queue_) return 0;
  // Five waiting scans of 4 points with 3 points taken leave 5 * 4 - 3 = 17.
  return static_cast<uint64_t>(queue_->Available()) * points_ - pointsTaken_;
}

// Starts at pointsTaken_ in the oldest scan and releases nothing itself. With 4 points, 3 of them
// taken, asking for 2 reads the last point of scan 0 and the first of scan 1: it returns 1 and
// nextPoint is 1.
size_t StreamedRunSource::Copy(uint64_t most, std::vector<double>& volts, uint32_t& nextPoint) const {
  nextPoint = pointsTaken_;
  if (!queue_) return 0;
  // Read once, so that the bounds below hold while the sampling thread goes on adding scans.
  const size_t available = queue_->Available();
  const uint64_t waiting = static_cast<uint64_t>(available) * points_ - pointsTaken_;
  const uint64_t n = std::min(most, waiting);
  volts.reserve(volts.size() + n);
  size_t scan = 0;
  const uint32_t* codes = n > 0 ? queue_->Codes(0) : nullptr;
  for (uint64_t i = 0; i < n; ++i) {
    volts.push_back(ReadingVolts(static_cast<double>(codes[nextPoint]), polarity_));
    if (++nextPoint == points_) {
      nextPoint = 0;
      if (++scan < available) codes = queue_->Codes(scan);
    }
  }
  return scan;
}

void StreamedRunSource::TakeReadings(uint64_t most, std::vector<double>& volts) {
  uint32_t nextPoint = 0;
  const size_t scans = Copy(most, volts, nextPoint);
  // Released only after Copy has read the codes; pointsTaken_ then counts within the scan that has
  // become the oldest.
  if (scans > 0) queue_->Release(scans);
  pointsTaken_ = nextPoint;
}

void StreamedRunSource::CopyReadings(uint64_t most, std::vector<double>& volts) const {
  uint32_t nextPoint = 0;
  Copy(most, volts, nextPoint);
}
