// One lock-free flag: a signal handler may set it between any two
// instructions of a wait, and a watcher thread may set it at any time.
#include "board/stop_request.h"

#include <atomic>

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch a lock-free flag");

}  // namespace

void RequestStop() { stopRequested.store(true); }

void ClearStopRequest() { stopRequested.store(false); }

bool StopRequested() { return stopRequested.load(); }
