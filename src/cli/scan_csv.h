// The csv form of a scan: its header row, and one row per scan,
// "scan,time_s,code_<c>_mV,...", time_s being when the scan started, on
// the run's clock from the run's start (the unit is the one asked for: mV,
// uV, V or counts).
#pragma once

#include <cstdint>
#include <string>

#include "cli/value_text.h"

// The header row: "scan,time_s,code_0_mV,code_16_mV,code_0_mV_2". A code
// that comes again gets its count, so that every column has a name of its
// own (a dictionary reader would otherwise keep only the last).
// The unit's name ends each value column's: "code_0_uV", "code_0_counts".
std::string CsvHeaderRow(const uint32_t* codes, uint32_t points,
                         RecordingUnit unit = RecordingUnit::kMillivolts);

// Appends scan `number`'s row (from 1; those kept from before a crossing
// up to 0), started startMicros after the run's start (before scan 1's, for
// those kept from before a crossing): its time in seconds to the
// microsecond, exact at any length; each value in text's unit and digits.
void AppendCsvRow(std::string& out, int64_t number, int64_t startMicros, const uint32_t* codes, uint32_t points,
                  const ValueText& text);

// The csv's line before its end when scans were late:
// "# late: 30 scans more than 10 ms after their grid time, the latest by 2870.312 ms"
// (the run's rate says what makes a scan late).
std::string CsvLateLine(uint64_t late, double mostLateMicros, double rateHz);
