// What to tell the user when the board's driver does not start: the reason,
// then a fix that works where this program is installed (ADC786_DRIVER for one
// run; the package's adc786-driver alternative for the whole machine).
#pragma once

#include <string>

#include "board/driver_choice.h"

enum class DriverStep { kLoad, kEntryPoints, kInit };

// The facts the advice depends on.
struct DriverSetting {
  bool byVariable = false;                 // ADC786_DRIVER chose the driver
  DriverKind kind = DriverKind::kUnknown;  // the driver that failed, when known
  bool packaged = false;                   // libnt786.so is the package's alternative
  bool secureMode = false;                 // the loader ignores $ORIGIN (a capability)
};

// The fix for a failure at step; "" when the reason already names it.
std::string DriverAdvice(DriverStep step, const DriverSetting& setting);

// This run's facts; the driver is identified while it is still bound.
DriverSetting ThisRunsDriverSetting();

// DriverErrorText() and, after it, the advice for this run. Called before the
// failed driver is unloaded.
std::string DriverFailureText(DriverStep step);
