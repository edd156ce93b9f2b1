// The watch stands in for the driver and the clock through their test seams.
// Each step is stamped on CLOCK_MONOTONIC in nanoseconds; the clock it
// answers with is that same reading in microseconds, as the real clock's.
#include "bench/run_watch.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "board/driver_binding.h"
#ifndef RUN_WATCH_WITHOUT_CLOCK
#include "board/clock.h"
#endif

namespace {

// Records a run's port accesses and the stretches in which its thread made no progress.
// StartRunWatch puts wrappers around the bound driver and, where built in, the clock; each wrapped
// call compares its time with lastStepNs, notes a long gap and moves lastStepNs on. The records
// stay in memory until SaveRunWatch writes them, so no file is touched during the run.
// FindLateScans then matches late scans with the recorded stops. All of this state is global and
// unlocked, so only one thread may be watched at a time.
constexpr size_t kRoomForAccesses = size_t{1} << 18;
constexpr size_t kRoomForPauses = size_t{1} << 16;

// The driver as it was before the watch; the wrappers call it and StopRunWatch puts it back.
PortDriver watched{};
std::vector<TraceAccess> accesses;
std::vector<WatchedPause> pauses;
uint64_t lastStepNs = 0;
// Set when a record no longer fits, which makes SaveRunWatch return false.
bool outgrown = false;

uint64_t NowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void NoteGap(uint64_t fromNs, uint64_t toNs, bool inPortCall) {
  // Both times are unsigned, so toNs must not lie before fromNs.
  if (toNs - fromNs < kWatchedPauseUs * 1000) return;
  // Dropping the entry keeps the vector from growing, since a reallocation in mid-run would itself
  // delay the thread.
  if (pauses.size() == pauses.capacity()) {
    outgrown = true;
    return;
  }
  // Start and length are each cut to whole microseconds: 1000900 to 1025100 ns is kept as start
  // 1000, length 24.
  pauses.push_back({fromNs / 1000, (toNs - fromNs) / 1000, inPortCall});
}

void Keep(uint64_t ns, char kind, uint32_t port, uint32_t value) {
  // Equal reads in a row share one entry with the time of the first, so 500 polls of an unchanged
  // status take one place with count 500. Writes are never merged.
  if (kind == 'R' && !accesses.empty()) {
    TraceAccess& last = accesses.back();
    if (last.kind == 'R' && last.port == port && last.value == value) {
      ++last.count;
      return;
    }
  }
  if (accesses.size() == accesses.capacity()) {
    outgrown = true;
    return;
  }
  accesses.push_back({ns / 1000, kind, port, value, 1});
}

// One driver call as a step: the gap before it, the time inside it.
template <typename Call>
unsigned int Step(char kind, uint32_t port, Call call, uint32_t& value) {
  // The access is stamped with the time before the call. Keep runs after lastStepNs is set, so its
  // own cost falls into the gap before the next step.
  const uint64_t before = NowNs();
  NoteGap(lastStepNs, before, false);
  const unsigned int ok = call();
  const uint64_t after = NowNs();
  NoteGap(before, after, true);
  lastStepNs = after;
  Keep(before, kind, port, value);
  return ok;
}

unsigned int WatchedRead(unsigned int port, unsigned char* value) {
  uint32_t kept = 0;
  return Step(
      'R', port,
      [&] {
        const unsigned int ok = watched.read(port, value);
        // Only the low byte of the result tells success; a failed read is kept as 0, because
        // *value may not have been set.
        kept = (ok & 0xFF) != 0 ? *value : 0;
        return ok;
      },
      kept);
}

unsigned int WatchedWrite(unsigned int port, unsigned int value) {
  uint32_t kept = value;
  return Step(
      'W', port, [&] { return watched.write(port, value); }, kept);
}

#ifndef RUN_WATCH_WITHOUT_CLOCK
Clock* clockBefore = nullptr;
struct WatchClock : Clock {
  // Reading the clock counts as a step, so a loop that waits by polling it leaves no false pause.
  uint64_t ReadMicros() override {
    const uint64_t now = NowNs();
    NoteGap(lastStepNs, now, false);
    lastStepNs = now;
    return now / 1000;
  }
#ifdef RUN_WATCH_SLEEPS
  // A sleep the run asked for is no stop of its thread by the machine.
  void SleepUntilMicros(uint64_t micros) override {
    clockBefore->SleepUntilMicros(micros);
    lastStepNs = NowNs();
  }
#endif
};
WatchClock watchClock;
#endif

}  // namespace

void StartRunWatch() {
  accesses.clear();
  // Room is reserved before the wrappers go in, so the run itself allocates nothing for the
  // records.
  accesses.reserve(kRoomForAccesses);
  pauses.clear();
  pauses.reserve(kRoomForPauses);
  outgrown = false;
  watched = BoundPortDriver();
  InstallPortDriver({watched.init, WatchedRead, WatchedWrite, watched.errorText});
#ifndef RUN_WATCH_WITHOUT_CLOCK
  clockBefore = &CurrentClock();
  SetClock(&watchClock);
#endif
  // Comes last, so that the set-up above is not taken for a pause.
  lastStepNs = NowNs();
}

void StopRunWatch() {
  InstallPortDriver(watched);
#ifndef RUN_WATCH_WITHOUT_CLOCK
  SetClock(clockBefore);
#endif
}

bool SaveRunWatch(const std::string& tracePath, const std::string& pausesPath) {
  FILE* trace = fopen(tracePath.c_str(), "w");
  FILE* found = fopen(pausesPath.c_str(), "w");
  // An outgrown record is still written out, but the result is false.
  bool ok = trace != nullptr && found != nullptr && !outgrown;
  if (trace != nullptr) {
    for (const TraceAccess& a : accesses) {
      fprintf(trace, "%llu %c %u %u", static_cast<unsigned long long>(a.us), a.kind, a.port, a.value);
      if (a.count > 1) fprintf(trace, " x%llu", static_cast<unsigned long long>(a.count));
      fputc('\n', trace);
    }
    // fclose stands first so that it runs even when ok is already false; it also reports writes
    // that failed late.
    ok = fclose(trace) == 0 && ok;
  }
  if (found != nullptr) {
    for (const WatchedPause& p : pauses)
      fprintf(found, "%llu %llu %d\n", static_cast<unsigned long long>(p.startUs),
              static_cast<unsigned long long>(p.lengthUs), p.inPortCall ? 1 : 0);
    ok = fclose(found) == 0 && ok;
  }
  return ok;
}

bool ReadPauses(const std::string& path, std::vector<WatchedPause>& found) {
  std::ifstream in(path);
  if (!in) return false;
  unsigned long long start = 0, length = 0;
  // Entries are added to what found already holds.
  int inCall = 0;
  while (in >> start >> length >> inCall) found.push_back({start, length, inCall != 0});
  return true;
}

std::vector<WatchedPause> WatchIdleSpin(double seconds) {
  // Uses the same list as the run watch, so a run's pauses must be saved before this is called.
  pauses.clear();
  pauses.reserve(kRoomForPauses);
  outgrown = false;
  const uint64_t stop = NowNs() + static_cast<uint64_t>(seconds * 1e9);
  lastStepNs = NowNs();
  for (uint64_t now = lastStepNs; now < stop;) {
    now = NowNs();
    NoteGap(lastStepNs, now, false);
    lastStepNs = now;
  }
  return pauses;
}

LateScans FindLateScans(const std::vector<double>& startsUs, const std::vector<double>& lagsUs, double periodUs,
                        const std::vector<WatchedPause>& found, double lateUs) {
  LateScans late;
  for (size_t k = 0; k < startsUs.size() && k < lagsUs.size(); ++k) {
    if (lagsUs[k] < lateUs) continue;
    LateScan scan{k, lagsUs[k], startsUs[k]};
    // The window opens one period before the scan's grid time: a start at 1400 with lag 100 and
    // period 286 gives 1014. A stop during the previous scan can thus count as the cause.
    const double from = startsUs[k] - lagsUs[k] - periodUs;
    for (const WatchedPause& p : found) {
      const double start = static_cast<double>(p.startUs), end = start + static_cast<double>(p.lengthUs);
      // Any overlap with the window is enough; of equally long stops the first is kept.
      if (end >= from && start <= startsUs[k] && p.lengthUs > scan.longest.lengthUs) scan.longest = p;
    }
    // A lag under the slack is put down to a stop only when there was one.
    if (scan.longest.lengthUs > 0 && static_cast<double>(scan.longest.lengthUs) >= scan.lagUs - kExplainSlackUs)
      ++late.explained;
    late.scans.push_back(scan);
  }
  return late;
}
