// The line a read or a scan prints on standard error before it starts,
// also when nobody watches a terminal: what is read (each code with its
// channel and sub-channel, the range, the averaging), how often, how many,
// and about how long the run takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/configuration.h"

// "code 3 (channel 0 sub 3), bipolar, averaging 1, every 100 ms, 50
// readings, about 5 s". With neither count nor seconds: "until stopped".
// conversionSeconds is the converter's, for readings back to back.
std::string ReadDescription(const Configuration& cfg, uint32_t intervalMs, std::optional<uint64_t> count,
                            std::optional<double> seconds, double conversionSeconds);

// "4 points (code 0: channel 0 sub 0, ...), bipolar, averaging 1, 1.5
// scans/s, 20 scans, about 13 s", at cfg.scanRate, runSeconds long. With
// scans 0: "..., 1.5 scans/s, until stopped".
std::string ScanDescription(const Configuration& cfg, uint64_t scans, double runSeconds);

// A rate with four significant digits, rounded down ("853.6", "0.8766"),
// so that the rate shown is one the set-up takes: the highest scan rates of
// info and the limit a refused --rate names.
std::string RateAtMost(double rate);

// "about 13 s", "about 25 min", "about 5.2 h", "about 3.1 days".
std::string AboutDuration(double seconds);
