// The csv form of a scan: its header row, and one row per scan,
// "scan,time_s,code_<c>_mV,...", time_s being the scan's time on the run's
// grid (the unit is the one asked for: mV, uV, V or counts).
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
// up to 0). Its time is (number - 1) x the period, exact to the
// microsecond for any number a run can reach; each value in text's unit
// and digits.
void AppendCsvRow(std::string& out, int64_t number, double scanPeriodMs, const uint32_t* codes, uint32_t points,
                  const ValueText& text);
