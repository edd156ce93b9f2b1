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
void ReleaseHold(uint32_t base);           // hold 0
uint32_t ReadLatchedCode(uint32_t base);   // HoldAndReadCode then ReleaseHold

// One of the eleven base addresses of model786.h.
bool IsValidAdcAddress(uint32_t address);

// A stop request (board/stop_request.h) ends FindBoard's search as "not
// found" and Calibrate's phases as a failed phase.
uint16_t FindBoard(uint32_t base);      // 1 when the board answers at base
uint16_t Calibrate(Configuration& cfg); // 1 on success; sets calibrationTime then only
uint16_t WaitReady(Configuration& cfg, uint32_t statusPort);  // 1 ready, 0 after 500 ms
double ReadVolts(Configuration& cfg);   // averaged reading, -10.0 on a ready time-out
// The settling time of the current clock class, on the microsecond clock.
void WaitSettling(const Configuration& cfg);
