// The checks of the scripted commands' numeric options, each refusal a
// short sentence that says what the option takes ("at least 1", "above
// 0"), instead of a bound of 300 digits.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

// A whole number from least to most (decimal, no sign).
CLI::Validator WholeNumber(uint64_t least, uint64_t most, const std::string& what);

// The longest and shortest time a run can be timed for: the steady clock
// counts nanoseconds in 64 bits, about 292 years from the machine's start.
inline constexpr double kLongestSeconds = 4e9;
inline constexpr double kShortestSeconds = 1e-9;

// A time in seconds: a finite number above 0 that the clock can time. False,
// with the reason in error, for anything else.
bool ParseSeconds(const std::string& text, double& seconds, std::string& error);

