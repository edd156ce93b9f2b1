// The thread's timer slack is taken down to a nanosecond for the run: the
// kernel may otherwise wake a sleeper up to 50 us late to merge wake-ups,
// which the spin margin would absorb but the grid need not pay for.
#include "stream/scan_stream.h"

#include <sys/prctl.h>

#include "board/run_wait.h"
#include "board/sampling_run.h"

namespace {

void NoWait(const Configuration&) {}

}  // namespace

void PrepareStreamedRun(Configuration& cfg, bool spin) {
  PrepareSamplingRun(cfg, spin ? WaitSettling : SleepThroughSettling);
}

bool PrepareStreamedRun(Configuration& cfg, const ScanQueue& queue) {
  PrepareSamplingRun(cfg, NoWait);
  RunWaits waits(WaitPolicy::kSleepThenSpin, RunStop{queue.ReaderStop()});
  return waits.Settling(cfg);
}

ScanRunEnd RunScanStream(Configuration& cfg, ScanQueue& queue, uint64_t scans, StreamRunWaits waits) {
  const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
  const WaitPolicy policy = waits.spin ? WaitPolicy::kSpin : WaitPolicy::kSleepThenSpin;
  const ScanRunEnd end = RunScans(cfg, queue, ScanGrid{scans, policy, queue.ReaderStop(), waits.endAtLateScan});
  if (slack > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
  queue.MarkEnded(end);
  return end;
}
