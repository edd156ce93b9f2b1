// The trace gives times to the microsecond on the driver's own clock. The
// program spins on the status port, so a ready read follows the result's
// completion within a microsecond or two, and a scan's first status read
// follows the met deadline by the few instructions of the ready wait.
#include "bench/scan_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "board/model786.h"

namespace {

bool OnBoard(const TraceAccess& a, uint32_t base) { return a.port >= base && a.port < base + kBoardPorts; }

// The newest completion at or before t: what a latch at t takes.
double CompletedBefore(const ScanLayout& layout, double t) {
  const double period = layout.converterPeriodUs;
  return layout.converterPhaseUs + std::floor((t - layout.converterPhaseUs) / period) * period;
}

}  // namespace

// Each wait that read busy and then ready puts a completion just before its
// ready read; the earliest of those residues modulo the period is the phase.
bool ConverterPhase(const std::vector<TraceConversion>& conversions, double periodUs, double& phaseUs) {
  bool found = false;
  double reference = 0, lowest = 0;
  for (const TraceConversion& c : conversions) {
    if (!c.sawBusy) continue;
    const double t = static_cast<double>(c.readyUs);
    if (!found) {
      found = true;
      reference = t;
      continue;
    }
    double d = std::fmod(t - reference, periodUs);
    if (d > periodUs / 2) d -= periodUs;
    lowest = std::min(lowest, d);
  }
  phaseUs = reference + lowest;
  return found;
}

bool ReadTrace(const std::string& path, std::vector<TraceAccess>& accesses, std::string* summary) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long us = 0, count = 1;
    char kind = 0;
    unsigned port = 0;
    char value[32];
    const int fields = sscanf(line.c_str(), "%llu %c %u %31s x%llu", &us, &kind, &port, value, &count);
    if (fields >= 4 && (kind == 'R' || kind == 'W')) {
      accesses.push_back(
          {us, kind, port, static_cast<uint32_t>(strtoul(value, nullptr, 10)), fields == 5 ? count : 1});
    } else if (summary != nullptr && line.find("conversions ") != std::string::npos) {
      *summary = line.substr(line.find("conversions "));
    }
  }
  return true;
}

std::vector<TraceAccess> RunAfterPause(const std::vector<TraceAccess>& accesses, uint32_t base,
                                       uint64_t minPauseUs, uint64_t& pauseUs) {
  std::vector<TraceAccess> run;
  const TraceAccess* previous = nullptr;
  pauseUs = 0;
  for (const TraceAccess& a : accesses) {
    if (!OnBoard(a, base)) continue;
    // A folded run of reads ends later than its line says; only a write or
    // a lone read marks the start of a pause exactly.
    if (run.empty() && previous != nullptr && previous->count == 1 && a.us - previous->us >= minPauseUs) {
      pauseUs = a.us - previous->us;
    }
    if (pauseUs > 0) run.push_back(a);
    previous = &a;
  }
  return run;
}

std::vector<TraceConversion> FindConversions(const std::vector<TraceAccess>& run, uint32_t base) {
  std::vector<TraceConversion> conversions;
  TraceConversion current{};
  bool waiting = false, ready = false;
  uint64_t lastSelect = 0;
  for (const TraceAccess& a : run) {
    if (a.kind == 'R' && a.port == base + kStatusPort) {
      if (!waiting) {
        waiting = true;
        ready = false;
        current = {a.us, 0, false, 0, lastSelect};
      }
      if (a.value < kStatusBusy) {
        if (!ready) current.readyUs = a.us;
        ready = true;
      } else if (!ready) {
        current.sawBusy = true;
      }
      continue;
    }
    if (a.kind != 'W') continue;
    if (a.port == base + kHoldPort && a.value == 1 && waiting && ready) {
      current.latchUs = a.us;
      conversions.push_back(current);
    }
    if (a.port == base + kControlPort) lastSelect = a.us;
    waiting = false;
  }
  return conversions;
}

ScanTiming AnalyseScanRun(const std::vector<TraceConversion>& conversions, const ScanLayout& layout) {
  ScanTiming timing;
  const size_t a = layout.averaging, n = layout.points;
  const size_t perScan = n * a;
  if (conversions.size() < 2 || perScan == 0) return timing;

  double start0 = static_cast<double>(conversions[1].waitUs);
  if (layout.originAtEarliest)
    for (size_t k = 1; 1 + k * perScan < conversions.size(); ++k)
      start0 = std::min(start0, static_cast<double>(conversions[1 + k * perScan].waitUs) -
                                    static_cast<double>(k) * layout.periodUs);
  const double offset = static_cast<double>(layout.traceToClockUs);
  const double t0 = std::floor((start0 + offset) / layout.gridUnitUs) * layout.gridUnitUs - offset;
  const bool sampled = layout.converterPeriodUs > 0 && layout.converterPhaseKnown;

  for (size_t k = 0; 1 + k * perScan < conversions.size(); ++k) {
    const TraceConversion& first = conversions[1 + k * perScan];
    const double start = static_cast<double>(first.waitUs);
    timing.startUs.push_back(start);
    timing.startLagUs.push_back(start - (t0 + static_cast<double>(k) * layout.periodUs));
    if (sampled) {
      timing.sampleUs.push_back(CompletedBefore(layout, static_cast<double>(first.latchUs)) - start);
    }
  }
  if (n < 2) return timing;
  // A point's delay lies between its selection and its first conversion's
  // ready wait. The first point of a later scan also waits for its grid time
  // there, so only the points within a scan count, and the run's start-over
  // when it selects entry 1 again after the dropped conversion.
  for (size_t j = 0; 1 + j * a < conversions.size(); ++j) {
    const TraceConversion& first = conversions[1 + j * a];
    const TraceConversion& before = conversions[j * a];
    if (j % n == 0 && j > 0) continue;
    if (first.selectUs == 0 || first.selectUs < before.latchUs) continue;
    timing.delayUs.push_back(static_cast<double>(first.waitUs - first.selectUs));
    if (sampled)
      timing.settledUs.push_back(CompletedBefore(layout, static_cast<double>(first.latchUs)) -
                                 static_cast<double>(first.selectUs));
  }
  return timing;
}

Stats Summarise(std::vector<double> values) {
  Stats s;
  s.n = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values) sum += v;
  s.min = values.front();
  s.max = values.back();
  s.mean = sum / static_cast<double>(values.size());
  const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(values.size())));
  s.p99 = values[std::max<size_t>(rank, 1) - 1];
  return s;
}
