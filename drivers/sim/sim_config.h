// The simulated board's settings, read from nt786sim.cfg: the record with its
// defaults and the parser, which names the file, line and fault of a bad line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/model786.h"

enum class SimClock { k3580kHz, k895kHz, k224kHz };
enum class SignalKind { kDc, kSine };
enum class DigitalInputMode { kOff, kOn, kAfter, kFile };
enum class FaultMode { kNone, kStopAfter, kCalibrationFails, kReadFails };

constexpr int kSimInputs = kInputs;

struct SignalSpec {
  SignalKind kind = SignalKind::kDc;
  double volts = 0;      // dc level, or the sine's offset
  double amplitude = 0;  // sine only
  double hertz = 0;      // sine only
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

// Conversions per second, settling time and default calibration time of a clock.
uint32_t ConversionRate(SimClock clock);
uint32_t SettlingMs(SimClock clock);
uint32_t DefaultCalibrationMs(SimClock clock);
const char* ClockName(SimClock clock);

enum class ConfigStatus { kRead, kNoFile, kBad };

// Parses the text of a configuration file into config (starting from the
// defaults). On a bad line: false, and error holds "FILE line N: what".
bool ParseSimConfig(const std::string& text, const char* fileName, SimConfig& config,
                    std::string& error);
// Reads path, a regular file of at most 1 MiB: kNoFile leaves the defaults,
// kBad fills error (also for a FIFO, a device or a folder of that name).
ConfigStatus ReadSimConfig(const char* path, SimConfig& config, std::string& error);
// One line per setting, for the log.
std::string DescribeSimConfig(const SimConfig& config);
