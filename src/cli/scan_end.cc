// A failed write outranks every other end: scans were lost, and the status
// says so whatever else stopped the run. A reader of standard output that
// went away is the way a pipeline ends (| head), not a failure.
#include "cli/scan_end.h"

#include <cerrno>
#include <cstring>

#include "cli/cli_report.h"
#include "cli/exit_status.h"
#include "cli/stop_signals.h"
#include "cli/write_failure.h"
#include "remote/remote_scan.h"

namespace {

constexpr const char* kCommand = "scan";

unsigned long long Count(uint64_t n) { return static_cast<unsigned long long>(n); }

int StatusOf(const ScanEnd& end) {
  switch (end.run.result) {
    case ScanResult::kComplete:
      return kExitDone;
    case ScanResult::kStoppedByInput:
      return kExitStoppedByInput;
    case ScanResult::kTimedOut:
      return kExitConverterStopped;
    case ScanResult::kStoreFull:
      return kExitError;
    case kScanConnectionLost:
      return kExitConnectionLost;
    default:
      return end.stopSignal != 0 ? kExitStoppedByRequest : kExitDone;
  }
}

}  // namespace

std::string EndText(const ScanEnd& end) {
  switch (end.run.result) {
    case ScanResult::kComplete:
      return "complete";
    case ScanResult::kStoppedByInput:
      return "stopped by the digital input";
    case ScanResult::kTimedOut:
      return "the converter stopped answering";
    case ScanResult::kStoreFull:
      return "the output could not keep up";
    case kScanConnectionLost:
      return "the connection to the server was lost";
    default:
      return end.stopSignal != 0 ? std::string("stopped by ") + StopSignalName(end.stopSignal) : "stopped";
  }
}

int ReportScanEnd(const ScanEnd& end, const StreamOutput& output) {
  const char* where = output.name.c_str();
  const uint64_t taken = end.run.completed;
  const uint64_t written = end.written.written;
  if (end.written.failed) {
    const int error = end.written.error;
    // The pipeline's reader has all it wanted: the run's own end decides,
    // and a queue that filled before it left is no failure of ours.
    if (output.standardOutput && error == EPIPE)
      return end.run.result == ScanResult::kStoreFull ? kExitDone : StatusOf(end);
    // A second stop signal gave up an output that took nothing: the run
    // ends as that stop, and the message says what it cost.
    if (error == ETIMEDOUT && end.written.cutShort && end.stopSignal != 0) {
      ReportError(kCommand, "stopped by %s: %llu of %llu scans written to %s; the rest were given up at the "
                  "repeated %s, as nothing read it", StopSignalName(end.stopSignal), Count(written), Count(taken),
                  where, StopSignalName(end.stopSignal));
      return kExitStoppedByRequest;
    }
    if (error == ETIMEDOUT || end.run.result == ScanResult::kStoreFull) {
      ReportError(kCommand, "%s could not keep up: %llu scans taken, %llu written; %s", where, Count(taken),
                  Count(written), WriteFailureAdvice(ETIMEDOUT, output.name).c_str());
    } else {
      ReportError(kCommand, "cannot write to %s (%s): %llu of %llu scans written; %s", where, std::strerror(error),
                  Count(written), Count(taken), WriteFailureAdvice(error, output.name).c_str());
    }
    return kExitError;
  }
  if (end.run.result == ScanResult::kStoreFull) {
    ReportError(kCommand, "%s could not keep up: %llu scans taken, %llu written; read it faster, or write to a "
                "file with --output", where, Count(taken), Count(written));
    return kExitError;
  }
  if (end.run.result == ScanResult::kComplete) return kExitDone;
  std::string scans = std::to_string(taken);
  if (end.asked > 0) scans += " of " + std::to_string(end.asked);
  const bool begun = output.standardOutput || written > 0 || output.begun;
  if (end.run.result == kScanConnectionLost) {
    ReportError(kCommand, "%s: %s scans completed, %s %s; check the server and the network", end.lost.c_str(),
                scans.c_str(), begun ? "written to" : "nothing written to", where);
    return StatusOf(end);
  }
  ReportError(kCommand, "%s: %s scans completed, %s %s", EndText(end).c_str(), scans.c_str(),
              begun ? "written to" : "nothing written to", where);
  return StatusOf(end);
}
