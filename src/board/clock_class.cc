// The three classes in one table, indexed by ClockClass, so that every site
// that depends on the converter's speed reads the same row.
#include "board/clock_class.h"

namespace {

constexpr ClockClassInfo kInfo[] = {
    {142, "3.58 MHz", 200, 1.0 / 3500, "142 milliseconds"},
    {568, "895 KHz", 100, 1.0 / 874, "568 milliseconds"},
    {2270, "224 KHz", 40, 1.0 / 218, "2270 milliseconds"},
};

}  // namespace

ClockClass ClockClassOf(uint32_t calibrationTime) {
  if (calibrationTime >= 5000) return ClockClass::k224kHz;
  if (calibrationTime > 1500) return ClockClass::k895kHz;
  return ClockClass::k3_58MHz;
}

const ClockClassInfo& InfoOf(ClockClass clockClass) { return kInfo[static_cast<int>(clockClass)]; }
