// How long a scripted scan runs: --scans N, --duration TIME or --continuous,
// each alone; without any of them, the settings file's scans per run. And
// the limits of the clock that every rate and time must keep to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct RunLength {
  std::optional<uint64_t> scans;            // --scans: 1 .. 2^64 - 1
  std::optional<double> durationSeconds;    // --duration
  bool continuous = false;                  // --continuous: until stopped
};

// The run's grid is kept in microseconds in a double, exact up to 2^53 us
// (285 years): a scan period or a run longer than that cannot be timed.
inline constexpr double kLongestTimedSeconds = 9007199254.740992;
// The lowest rate whose period the clock can time, rounded up to a round
// number: a scan every 31.7 years.
inline constexpr double kLowestScanRate = 1e-9;

// A whole number of scans, at least 1, digits only. False with the reason.
bool ParseScanCount(const std::string& text, uint64_t& scans, std::string& error);
// "90s", "30m", "8h", "2d", or plain seconds; a fraction is allowed
// ("1.5h"). Above 0, finite, and within kLongestTimedSeconds. False with
// the reason.
bool ParseDuration(const std::string& text, double& seconds, std::string& error);
// A whole number of milliseconds 0 .. 2^32 - 1, digits only (an empty text is
// no delay of 0). False with the reason.
bool ParseDelay(const std::string& text, uint32_t& delayMs, std::string& error);

// True for a rate above 0 whose period the clock can time.
bool RateFitsTheClock(double rateHz);

// The scans that start within `seconds` at rateHz (at 0, 1/rate, 2/rate ...
// before its end); 0 when the duration is shorter than one scan period.
uint64_t ScansInDuration(double seconds, double rateHz);
