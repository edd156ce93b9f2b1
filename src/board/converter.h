// The converter's register protocol: detection, calibration, the ready wait,
// averaged readings in volts and the settling wait. Only WaitSettlingTime
// prints (its status-line message); the callers show every failure.
#pragma once

#include <cstdint>

#include "settings/configuration.h"

// Port offsets from adcAddress.
inline constexpr uint32_t kControlPort = 0;  // write: control byte; read: code bits 7..0
inline constexpr uint32_t kHoldPort = 1;     // write: hold register; read: code bits 15..8
inline constexpr uint32_t kHighPort = 2;     // read: code bits 19..16 in bits 3..0
inline constexpr uint32_t kStatusPort = 3;   // read: status byte

inline constexpr uint8_t kStatusBusy = 128;         // whole byte >= 128: busy
inline constexpr uint8_t kStatusDigitalInput = 16;  // clear: digital input active

// Selects an input and the range: (polarity + code) & 0xFF to the control port.
void SelectInput(const Configuration& cfg, uint32_t code);
// Latches the newest result (hold 1) and reads it, high (bits 3..0), middle,
// then low byte last; the hold stays at 1.
uint32_t HoldAndReadCode(uint32_t base);
void ReleaseHold(uint32_t base);           // hold 0
uint32_t ReadLatchedCode(uint32_t base);   // HoldAndReadCode then ReleaseHold

// The eleven base ports the board can be set to: 544, 552, ... 624.
inline constexpr uint32_t kFirstAdcAddress = 544;
inline constexpr uint32_t kLastAdcAddress = 624;
inline constexpr uint32_t kAdcAddressStep = 8;
bool IsValidAdcAddress(uint32_t address);

// A stop request (board/stop_request.h) ends FindBoard's search as "not
// found" and Calibrate's phases as a failed phase.
uint16_t FindBoard(uint32_t base);      // 1 when the board answers at base
uint16_t Calibrate(Configuration& cfg); // 1 on success; sets calibrationTime then only
// What every caller of Calibrate shows at (1,24) while it runs.
inline constexpr const char* kCalibratingText =
    "                           Calibrating...                       ";
uint16_t WaitReady(Configuration& cfg, uint32_t statusPort);  // 1 ready, 0 after 500 ms
double ReadVolts(Configuration& cfg);   // averaged reading, -10.0 on a ready time-out
// The settling time of the current clock class, with its message on the
// status line; WaitSettling is the same wait without a word, for callers
// that have no screen.
void WaitSettlingTime(Configuration& cfg);
void WaitSettling(const Configuration& cfg);

// Raw 20-bit code to volts as ReadVolts scales it (128 bipolar, else unipolar).
double CodeToVolts(double code, uint32_t polarity);
