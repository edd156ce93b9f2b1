// Which driver library a run loads: ADC786_DRIVER=sim or ioport picks one of
// the two installed drivers for this run only; unset, the installed default.
#pragma once

#include <string>

inline constexpr const char* kDriverVariable = "ADC786_DRIVER";

enum class DriverKind { kSim, kIoport, kUnknown };

struct DriverChoice {
  bool accepted = false;
  bool byVariable = false;                 // false: the installed default libnt786.so
  DriverKind kind = DriverKind::kUnknown;  // known when byVariable
  const char* library = nullptr;           // the bare file name to load, when accepted
  std::string refusal;                     // why the value was refused, when not accepted
};

// The choice for the variable's value (null or "" when it is unset). Only the
// two names are taken, never a path or a file name: whatever the value, the
// program loads one of its own drivers through its own RUNPATH, also when it
// runs with a capability.
DriverChoice ChooseDriver(const char* value);
// The choice that this run's environment makes.
DriverChoice ThisRunsDriverChoice();

// The driver of an installed library file name (libnt786-sim.so ...).
DriverKind DriverKindOfFile(const std::string& fileName);
