// The converter's register protocol: detection, calibration, the ready wait,
// averaged readings in volts and the settling wait. Nothing here prints; the
// callers show every failure, and the screens' settling message is
// WaitSettlingTime (screens/settling_notice.h).
#pragma once

#include <cstdint>

#include "board/model786.h"
#include "settings/configuration.h"

// Selects an input and the range: (polarity + code) & 0xFF to the control port.
void SelectInput(const Configuration& cfg, uint32_t code);
// Latches the newest result (hold 1) and reads it, high (bits 3..0), middle,
// then low byte last; the hold stays at 1.
uint32_t HoldAndReadCode(uint32_t base);
void ReleaseHold(uint32_t base);          // hold 0
uint32_t ReadLatchedCode(uint32_t base);  // HoldAndReadCode then ReleaseHold

// One of the eleven base addresses of model786.h.
bool IsValidAdcAddress(uint32_t address);

enum class Detection { kNotFound, kFound };
enum class Calibration { kFailed, kDone };
enum class ReadyWait { kTimedOut, kReady };

// What ReadVolts gives when the converter did not answer: below any reading
// of either range, and shown as such (-10000.000 mV) by the polled meter.
inline constexpr double kTimedOutVolts = -10.0;

// A stop request (board/stop_request.h) ends FindBoard's search as "not
// found" and Calibrate's phases as a failed phase.
Detection FindBoard(uint32_t base);                            // kFound when the board answers at base
Calibration Calibrate(Configuration& cfg);                     // sets calibrationTime on success only
ReadyWait WaitReady(Configuration& cfg, uint32_t statusPort);  // kTimedOut after 500 ms
double ReadVolts(Configuration& cfg);  // averaged reading, kTimedOutVolts on a ready time-out
// The settling time of the current clock class, on the microsecond clock.
void WaitSettling(const Configuration& cfg);
