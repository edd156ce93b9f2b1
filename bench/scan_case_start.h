// The board started and a scan case set up on it, in a benchmark's child: the
// start every scan set-up of the in-process benchmarks shares.
#pragma once

#include "bench/bench_child.h"
#include "bench/scan_cases.h"
#include "settings/configuration.h"

// StartBoard, then cfg as the case asks: its points on codes 0, 1, ..., its
// averaging, delay and scans, its rate or the highest; both rates in the
// report.
bool StartScanCase(const ScanCase& c, Configuration& cfg, ChildReport& report);
