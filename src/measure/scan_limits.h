// The arithmetic of the scan set-up: the highest scan rate a set-up allows,
// the expected run duration, the buffer's byte count and the field limits.
#pragma once

#include <cstdint>

#include "settings/configuration.h"

// Scans per second: 1 / (time of one scan), at most 1000.
double MaxScanRate(const Configuration& cfg);
// Seconds from the start of the first scan to the start of the last, plus
// one period of the highest rate.
double RunDuration(const Configuration& cfg, double maxScanRate);

// pointsPerScan x scansPerRun x 4, computed without wrapping.
uint64_t ScanBufferBytes(uint32_t pointsPerScan, uint32_t scansPerRun);
bool ScanBufferBytesFit(uint32_t pointsPerScan, uint32_t scansPerRun);

// The limits an entered value is held to.
uint32_t LimitPointsPerScan(uint32_t points);  // 0 -> 1, above kMaxPointsPerScan -> it
uint32_t LimitScansPerRun(uint32_t scans);     // 0 -> 1
// An entered rate: 0, negative or not a number -> 1.0; above the maximum -> the maximum.
double LimitEnteredRate(double rate, double maxScanRate);
