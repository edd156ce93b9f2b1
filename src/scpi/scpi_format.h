// The text of answers: numbers, error entries, channel lists, readings in
// ASCii or as REAL,64 blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scpi/scpi_channel_list.h"
#include "scpi/scpi_status.h"

// The shortest text that reads back (strtod, Python's float) to the same
// double: "0.001", "-4.9999857", "1e-06". Infinities are SCPI's +9.9E+37
// and -9.9E+37, not-a-number its 9.91E+37.
void AppendNumber(std::string& out, double value);
void AppendInteger(std::string& out, int64_t value);
// A reading in volts as NR3 with the digits a reading resolves: eight
// significant ones ("+1.2500094E+00"), which hold a count of the 20-bit
// converter (9.5 uV of 10 V) to a tenth of a microvolt, as an average of
// several conversions resolves it; the scripted commands' millivolts with
// three decimals hold one microvolt. Not-a-number (no result from the
// converter) is 9.91E+37.
void AppendReading(std::string& out, double volts);
// SYSTem:ERRor? : -222,"Data out of range;1 to 256", or 0,"No error". A
// device-defined code without a standard text shows its detail alone;
// quotes in the text are doubled.
void AppendError(std::string& out, const ErrorEntry& entry);
// "(@0,1,2,3,8)".
void AppendChannelList(std::string& out, const ChannelList& channels);
// Readings in volts (AppendReading) joined by ","; no readings give nothing.
void AppendReadingsAscii(std::string& out, std::span<const double> volts);
// An IEEE 488.2 definite-length block of little-endian doubles:
// "#<digits of length><length in bytes><bytes>"; no readings give "#10".
// Its length has at most nine digits: more than kMaxBlockReadings
// readings append nothing and answer false.
inline constexpr size_t kMaxBlockReadings = 999999999 / sizeof(double);
bool AppendReadingsReal64(std::string& out, std::span<const double> volts);
