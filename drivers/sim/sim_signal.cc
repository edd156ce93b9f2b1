// The noise is hashed from (seed, conversion) rather than drawn from a running
// generator, so a result reads the same however often, and in whatever order,
// results are looked at.
#include "sim/sim_signal.h"

#include <cmath>
#include <numbers>

namespace {

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Uniform in (0, 1]: never 0, so the logarithm below is finite.
double Uniform(uint64_t bits) { return (static_cast<double>(bits >> 11) + 1.0) * 0x1.0p-53; }

}  // namespace

double SignalVolts(const SignalSpec& signal, double seconds) {
  if (signal.kind == SignalKind::kDc) return signal.volts;
  if (signal.kind == SignalKind::kRamp) return signal.volts + signal.voltsPerHour * seconds / 3600.0;
  return signal.volts + signal.amplitude * std::sin(2 * std::numbers::pi * signal.hertz * seconds);
}

double GaussianSample(uint64_t seed, uint64_t index) {
  uint64_t a = SplitMix(SplitMix(seed) ^ index);
  uint64_t b = SplitMix(a);
  return std::sqrt(-2.0 * std::log(Uniform(a))) * std::cos(2 * std::numbers::pi * Uniform(b));
}

uint32_t CodeForVolts(double volts, bool bipolar) {
  constexpr double kFullScale = 1048576.0;
  double code = bipolar ? (volts + 5.0) / 10.0 * kFullScale : volts / 5.0 * kFullScale;
  code = std::round(code);
  if (!(code >= 0)) return 0;  // also NaN
  if (code > 1048575) return 1048575;
  return static_cast<uint32_t>(code);
}
