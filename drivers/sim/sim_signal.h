// What the simulated board's inputs carry: dc, sine and ramp signals over time, and
// Gaussian noise that is a fixed function of the seed and the conversion.
#pragma once

#include <cstdint>

#include "sim/sim_config.h"

// The signal's value in volts at t seconds since DLL_Init.
double SignalVolts(const SignalSpec& signal, double seconds);
// A standard normal sample (mean 0, rms 1) for conversion number index:
// the same seed and index always give the same sample.
double GaussianSample(uint64_t seed, uint64_t index);
// The raw code of volts in the range: bipolar (V + 5) / 10 x 2^20, unipolar
// V / 5 x 2^20, rounded and clamped to 0..1048575.
uint32_t CodeForVolts(double volts, bool bipolar);
