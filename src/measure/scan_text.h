// The text of a scan's values in millivolts (ScanMillivolts, board/model786.h)
// as the listing and the export file show them, formatted without printf so
// that an export of millions of lines stays quick while matching printf
// byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/model786.h"

// Longest text the appenders below produce for the values a scan holds.
inline constexpr size_t kMaxFixedText = 32;
// Appends what printf's "%8.3f" prints for value (blank-padded to 8,
// rounded to nearest, ties to even, "-0.000" for small negatives) and
// returns the end. Values beyond the fast path go through snprintf.
char* AppendFixed3(char* out, double value);
// Appends what printf's "%-5ld" prints for number (a long has 64 bits
// here, so a streamed run's numbers past 2^32 print as they are).
char* AppendScanNumber(char* out, uint64_t number);

// One export line: "%-5ld " with the scan number, " %8.3lf" per data
// point, then "\n". Returns the end. out must hold
// kMaxScanLine bytes.
inline constexpr size_t kMaxScanLine = 24 + kMaxPointsPerScan * (1 + kMaxFixedText) + 1;
char* AppendScanLine(char* out, uint64_t scanNumber, const uint32_t* codes, uint32_t points, uint32_t polarity);
