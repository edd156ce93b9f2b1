// A value as the scripted commands' csv (and read's text) write it, in the
// unit the user asked for and to the resolution it has: one step of the
// range, or with averaging n what the mean of n readings resolves. No
// decimal that can only be noise, none lost that the average carries, and
// never "-0.000".
#pragma once

#include <cstdint>
#include <string>

#include "recording/recording_parser.h"

struct ValueText {
  RecordingUnit unit = RecordingUnit::kMillivolts;
  int decimals = 3;
  bool unipolar = false;
};

// The text for unit on the range (the board's range code: 0 unipolar) for
// values that are the mean of `averaged` readings: decimals = the fewest
// whose last digit is no larger than the resolution (the step of the range,
// 9.54 uV bipolar and 4.77 uV unipolar, over `averaged`). Millivolts of one
// reading: 3 decimals; counts: whole numbers, then 2 decimals at 16, 3 at 256.
ValueText ValueTextFor(RecordingUnit unit, uint32_t polarity, uint32_t averaged);

// The words for --help: the rule above, shortly.
extern const char kUnitsHelp[];

// Appends the value of a code (a whole one, or the mean of codes) in the
// unit; millivolts are the scan's conversion (ScanMillivolts) of it.
void AppendCodeValue(std::string& out, const ValueText& text, double code);
// Appends a value given in millivolts (a read's), its code found back by
// the reading's own scaling.
void AppendMillivoltValue(std::string& out, const ValueText& text, double millivolts);

// A number with `decimals` decimals and no "-0" ("0.000" for -0.0001).
void AppendFixed(std::string& out, double value, int decimals);
