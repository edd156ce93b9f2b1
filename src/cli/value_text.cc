// Millivolts with three decimals keep the export's own text (its rounding,
// printf's), less its padding and the sign of a zero; every other unit and
// number of decimals is made from the value scaled to a whole number.
#include "cli/value_text.h"

#include <cmath>
#include <cstdio>

#include "board/model786.h"
#include "measure/scan_text.h"

namespace {

constexpr double kBipolarStepMv = 0.009536743;
constexpr double kUnipolarStepMv = 0.004768372;

double StepIn(RecordingUnit unit, bool unipolar) {
  const double mv = unipolar ? kUnipolarStepMv : kBipolarStepMv;
  switch (unit) {
    case RecordingUnit::kMillivolts:
      return mv;
    case RecordingUnit::kMicrovolts:
      return mv * 1000.0;
    case RecordingUnit::kVolts:
      return mv / 1000.0;
    case RecordingUnit::kCounts:
      return 1.0;
  }
  return mv;
}

double InUnit(RecordingUnit unit, double millivolts) {
  switch (unit) {
    case RecordingUnit::kMillivolts:
      return millivolts;
    case RecordingUnit::kMicrovolts:
      return millivolts * 1000.0;
    case RecordingUnit::kVolts:
      return millivolts / 1000.0;
    case RecordingUnit::kCounts:
      return millivolts;  // not reached: counts come from codes
  }
  return millivolts;
}

// Whether the text holds no digit but zeros: "-0.000" is then written "0.000".
void DropSignOfZero(std::string& out, size_t start) {
  if (start >= out.size() || out[start] != '-') return;
  for (size_t i = start + 1; i < out.size(); ++i)
    if (out[i] != '0' && out[i] != '.') return;
  out.erase(start, 1);
}

void AppendInUnit(std::string& out, const ValueText& text, double value) {
  if (text.unit == RecordingUnit::kMillivolts && text.decimals == 3) {
    char fixed[kMaxFixedText];
    const char* end = AppendFixed3(fixed, value);
    const char* start = fixed;
    while (start < end && *start == ' ') ++start;
    const size_t at = out.size();
    out.append(start, end);
    DropSignOfZero(out, at);
    return;
  }
  AppendFixed(out, value, text.decimals);
}

}  // namespace

const char kUnitsHelp[] =
    "each value to the resolution it has: one step of the range (9.54 uV bipolar, 4.77 uV unipolar), "
    "or with averaging n (adc786 read) a step over n";

ValueText ValueTextFor(RecordingUnit unit, uint32_t polarity, uint32_t averaged) {
  ValueText text;
  text.unit = unit;
  text.unipolar = polarity == kUnipolarRange;
  const double resolution = StepIn(unit, text.unipolar) / (averaged == 0 ? 1 : averaged);
  int decimals = 0;
  double digit = 1.0;
  // The first decimal place no coarser than the resolution; the slack
  // keeps a resolution of exactly 0.1 at one decimal.
  while (digit > resolution * (1.0 + 1e-9) && decimals < 12) {
    digit /= 10.0;
    ++decimals;
  }
  text.decimals = decimals;
  return text;
}

void AppendCodeValue(std::string& out, const ValueText& text, double code) {
  if (text.unit == RecordingUnit::kCounts) {
    AppendFixed(out, code, text.decimals);
    return;
  }
  const double mv = text.unipolar ? code * kUnipolarStepMv : code * kBipolarStepMv - 5000.0;
  AppendInUnit(out, text, InUnit(text.unit, mv));
}

void AppendMillivoltValue(std::string& out, const ValueText& text, double millivolts) {
  if (text.unit == RecordingUnit::kCounts) {
    // The reading's scaling (ReadingVolts) turned back.
    const double volts = millivolts / 1000.0;
    AppendFixed(out, text.unipolar ? volts / 4.768372e-6 : (volts + 5.0) / 9.536743e-6, text.decimals);
    return;
  }
  AppendInUnit(out, text, InUnit(text.unit, millivolts));
}

void AppendFixed(std::string& out, double value, int decimals) {
  char number[64];
  const int length = std::snprintf(number, sizeof number, "%.*f", decimals, value);
  if (length <= 0) return;
  const size_t at = out.size();
  out.append(number, static_cast<size_t>(length));
  DropSignOfZero(out, at);
}
