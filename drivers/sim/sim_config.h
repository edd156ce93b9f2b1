// The simulated board's settings, as nt786sim.cfg gives them: the record with
// its defaults, and one table of names for each choice in it, which the
// reader (sim_config_read.h) and the description for the log
// (sim_config_describe.h) both go by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/model786.h"

enum class SimClock { k3580kHz, k895kHz, k224kHz };
enum class SignalKind { kDc, kSine, kRamp };
enum class DigitalInputMode { kOff, kOn, kAfter, kFile };
enum class FaultMode { kNone, kStopAfter, kCalibrationFails, kReadFails };

constexpr int kSimInputs = kInputs;

struct SignalSpec {
  SignalKind kind = SignalKind::kDc;
  double volts = 0;         // dc level, the sine's offset, or the ramp's level at start-up
  double amplitude = 0;     // sine only
  double hertz = 0;         // sine only
  double voltsPerHour = 0;  // ramp only: a slow drift, steady and known
};

struct SimConfig {
  bool boardPresent = true;  // false: "address none"
  uint32_t address = kDefaultAdcAddress;
  SimClock clock = SimClock::k3580kHz;
  uint32_t calibrationMs = 1000;  // follows the clock unless given
  double noiseUv = 10;
  uint64_t seed = 1;
  std::array<SignalSpec, kSimInputs> inputs{};
  DigitalInputMode digitalInput = DigitalInputMode::kOff;
  uint64_t digitalAfter = 0;
  std::string digitalPath;
  FaultMode fault = FaultMode::kNone;
  uint64_t stopAfter = 0;
  int trace = 0;
};

// A value of an enum and the word the file gives it.
template <typename Enum>
struct EnumName {
  Enum value;
  const char* name;
};

inline constexpr EnumName<SimClock> kClockNames[] = {
    {SimClock::k3580kHz, "3.58MHz"}, {SimClock::k895kHz, "895kHz"}, {SimClock::k224kHz, "224kHz"}};
inline constexpr EnumName<SignalKind> kSignalNames[] = {
    {SignalKind::kDc, "dc"}, {SignalKind::kSine, "sine"}, {SignalKind::kRamp, "ramp"}};
inline constexpr EnumName<DigitalInputMode> kDigitalInputNames[] = {{DigitalInputMode::kOff, "off"},
                                                                    {DigitalInputMode::kOn, "on"},
                                                                    {DigitalInputMode::kAfter, "after"},
                                                                    {DigitalInputMode::kFile, "file"}};
inline constexpr EnumName<FaultMode> kFaultNames[] = {{FaultMode::kNone, "none"},
                                                      {FaultMode::kStopAfter, "stop_after"},
                                                      {FaultMode::kCalibrationFails, "calibration_fails"},
                                                      {FaultMode::kReadFails, "read_fails"}};

// The word of value in its table ("?" for none).
template <typename Enum, size_t N>
const char* NameOf(const EnumName<Enum> (&names)[N], Enum value) {
  for (const EnumName<Enum>& n : names)
    if (n.value == value) return n.name;
  return "?";
}

// Conversions per second, settling time and default calibration time of a clock.
uint32_t ConversionRate(SimClock clock);
uint32_t SettlingMs(SimClock clock);
uint32_t DefaultCalibrationMs(SimClock clock);
const char* ClockName(SimClock clock);
