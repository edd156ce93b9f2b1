// A streamed run: the board layer's sampling run (board/scan_acquisition.h)
// with a ScanQueue as its store, asleep through its long waits, of any
// length. The producer side of a stream, as one function that any thread
// may run: the scripted scan runs it on its main thread beside a stream
// writer; a server may start it on a thread of its own and take the scans
// out of the queue as they come.
#pragma once

#include <cstdint>

#include "board/scan_acquisition.h"
#include "settings/configuration.h"
#include "stream/scan_queue.h"

// The start of the run (board/sampling_run.h) with the settling wait asleep;
// a stop request (board/stop_request.h) ends that wait early, and the caller
// then looks at StopRequested() before it runs.
// spin: the settling wait spins to its end instead.
void PrepareStreamedRun(Configuration& cfg, bool spin = false);
// The same, with the settling wait ended early also by the queue's reader
// (ScanQueue::AskToStop), for a reader that may end the run before it has
// started: false when a stop came, and the run must not start.
bool PrepareStreamedRun(Configuration& cfg, const ScanQueue& queue);

// Runs `scans` scans (0: until something stops it) into queue on the calling
// thread: the grid of the board's run, its waits asleep until a millisecond
// before their end (board/run_wait.h), or spinning throughout. It ends as the board's run ends, at a
// stop request, when the queue's reader asks it to (ScanQueue::AskToStop),
// or with ScanResult::kStoreFull when the queue has no room for the next scan; every
// scan it completed is in the queue, in order. Then marks the queue ended.
// During the run the thread allocates, locks, formats and writes nothing.
// cfg is the run's own while it goes (its digitalInput is written): no
// other thread touches it until the function returns.
//
// A reader of its own, for example a server's buffer for its clients:
//   ScanQueue queue(QueueScansFor(cfg.scanRate, 10), cfg.pointsPerScan);
//   PrepareStreamedRun(cfg);                  // on the thread that will run
//   std::thread run([&] { RunScanStream(cfg, queue, scans); });
//   ... queue.Pop(max, first, codes) as the scans are wanted, scan `first`
//   first, each with cfg.pointsPerScan raw codes; queue.AskToStop() to end
//   the run; once queue.Ended() and nothing is Available(), run.join() and
//   queue.End() says how it ended.
// How a streamed run waits, and whether it ends at its first late scan
// (ScanResult::kLate, board/scan_acquisition.h).
struct StreamRunWaits {
  bool spin = false;  // every wait spins: the least start lag, a core for the whole run
  bool endAtLateScan = false;
};
ScanRunEnd RunScanStream(Configuration& cfg, ScanQueue& queue, uint64_t scans, StreamRunWaits waits = {});
