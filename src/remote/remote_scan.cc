// Each round is one line, "DATA:REM? N;:STAT:OPER:COND?": the readings
// waiting, and whether the run still goes on once they were taken. The run
// is over when a round that began after the server said it had ended finds
// fewer readings than it asked for. A round that found fewer than it asked
// for waits a little before the next, so that a slow run costs nothing.
#include "remote/remote_scan.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "board/model786.h"

namespace {

constexpr int kAnswerTimeoutMs = 15000;
// A round asks for at most this many readings: about a MiB of answer.
constexpr uint64_t kMostReadingsPerRound = 50000;
// The longest wait between rounds while the run is ahead of its reader,
// and the shortest: a scan period at high rates, which a round takes
// several of when they are there.
constexpr double kLongestPollSeconds = 0.05;
constexpr double kShortestPollSeconds = 0.002;
// STATus:OPERation:CONDition? bits: a run going on; the last run ended by
// the digital input.
constexpr long kMeasuring = 16;
constexpr long kEndedByInput = 256;
// The server's errors for a run that stopped by itself.
constexpr int kHardwareError = -240;
constexpr int kDeviceSpecificError = -300;

double BipolarStep() { return 9.536743e-6; }
double UnipolarStep() { return 4.768372e-6; }

// The readings of an ASCii answer, comma-separated, appended to volts;
// false for text that is not one.
bool ParseReadings(const std::string& text, std::vector<double>& volts) {
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    if (*at == '+') ++at;
    double value = 0;
    const auto [next, fault] = std::from_chars(at, end, value);
    if (fault != std::errc()) return false;
    volts.push_back(value);
    at = next;
    if (at < end) {
      if (*at != ',') return false;
      ++at;
    }
  }
  return true;
}

ScanResult EndFromErrors(ScpiClient& client) {
  std::vector<std::string> entries;
  if (TakeErrors(client, entries, kAnswerTimeoutMs) != RemoteStatus::kOk) return kScanConnectionLost;
  for (const std::string& entry : entries) {
    if (ErrorNumber(entry) == kDeviceSpecificError) return ScanResult::kStoreFull;
    if (ErrorNumber(entry) == kHardwareError) return ScanResult::kTimedOut;
  }
  return ScanResult::kStoppedByRequest;
}

}  // namespace

uint32_t ScanCodeOf(double volts, uint32_t polarity) {
  const double code = polarity == kBipolarRange ? (volts + 5.0) / BipolarStep() : volts / UnipolarStep();
  if (!(code > 0)) return 0;
  return static_cast<uint32_t>(std::min<double>(std::llround(code), kHighestCode));
}

double ReadingOf(double volts, uint32_t polarity, uint32_t averaging) {
  const double n = std::max<uint32_t>(averaging, 1);
  const double code = polarity == kBipolarRange ? (volts + 5.0) / BipolarStep() : volts / UnipolarStep();
  if (!(code > 0)) return ReadingVolts(0, polarity);
  const double sum = std::min<double>(std::llround(code * n), kHighestCode * n);
  return ReadingVolts(sum / n, polarity);
}

ScanRunEnd PullRemoteScans(ScpiClient& client, ScanQueue& queue, const RemoteRun& run) {
  const uint32_t points = std::max<uint32_t>(run.points, 1);
  const double period = run.rateHz > 0 ? 1.0 / run.rateHz : kLongestPollSeconds;
  const auto pause = std::chrono::duration<double>(std::clamp(period, kShortestPollSeconds, kLongestPollSeconds));
  std::vector<double> volts;
  uint64_t completed = 0;
  bool aborted = false;
  bool ended = false;  // the server said the run had ended, before this round began
  long condition = 0;
  ScanResult result = ScanResult::kStoppedByRequest;
  std::string answer, last;
  for (;;) {
    const bool stop = run.stop != nullptr && run.stop();
    const bool enough = run.scans != 0 && completed >= run.scans;
    const uint64_t room = queue.Capacity() - (queue.Published() - (queue.FirstNumber() - 1));
    if (!aborted && (stop || enough || room == 0)) {
      // The readings the server still holds are taken below: what the run
      // completed is all written.
      uint64_t errors = 0;
      if (Ask(client, "ABOR", answer, errors, kAnswerTimeoutMs) != RemoteStatus::kOk) {
        result = kScanConnectionLost;
        break;
      }
      aborted = true;
      if (room == 0) {
        result = ScanResult::kStoreFull;
        break;
      }
    }
    uint64_t wanted = std::min<uint64_t>(room, std::max<uint64_t>(kMostReadingsPerRound / points, 1));
    if (run.scans != 0) wanted = std::min(wanted, run.scans - std::min(completed, run.scans));
    if (wanted == 0) wanted = 1;  // what is left over, taken and dropped
    const uint64_t asked = wanted * points;
    if (AskWith(client, "DATA:REM? " + std::to_string(asked), ":STAT:OPER:COND?", answer, last,
                kAnswerTimeoutMs) != RemoteStatus::kOk) {
      result = kScanConnectionLost;
      break;
    }
    const bool endedBefore = ended;
    condition = std::strtol(last.c_str(), nullptr, 10);
    ended = (condition & kMeasuring) == 0;
    volts.clear();
    if (!ParseReadings(answer, volts)) {
      result = kScanConnectionLost;
      break;
    }
    // Whole scans only: the rounds ask for whole scans, and a run's
    // readings are taken scan by scan.
    const size_t scans = volts.size() / points;
    for (size_t s = 0; s < scans; ++s) {
      if (run.scans != 0 && completed >= run.scans) break;
      uint32_t* codes = queue.NextScan();
      if (codes == nullptr) break;
      for (uint32_t p = 0; p < points; ++p) codes[p] = ScanCodeOf(volts[s * points + p], run.polarity);
      // The server's readings carry no time: a scan's is its place on the
      // rate's grid.
      queue.Publish(static_cast<uint64_t>(std::llround(static_cast<double>(completed) * 1e6 / run.rateHz)));
      ++completed;
    }
    if (volts.size() < asked) {
      if (endedBefore) {
        if (run.scans != 0 && completed >= run.scans)
          result = ScanResult::kComplete;
        else if (condition & kEndedByInput)
          result = ScanResult::kStoppedByInput;
        else
          result = aborted ? ScanResult::kStoppedByRequest : EndFromErrors(client);
        break;
      }
      if (!ended) std::this_thread::sleep_for(pause);
    }
  }
  const ScanRunEnd end{result, completed};
  queue.MarkEnded(end);
  return end;
}
