// Plain words rather than the csv header's keys: the line is for the
// person who reads a script's log.
#include "cli/run_description.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/model786.h"
#include "cli/cli_options.h"

namespace {

// The format must hold exactly one conversion, for a double. snprintf cuts a text longer than 63
// characters instead of overrunning the buffer.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The shift binds tighter than the &, so this takes bit 4 alone: code 18 (10010 in binary) gives
// channel 1 and, from its low bits, sub 2.
std::string ChannelOf(uint32_t code) {
  return "channel " + std::to_string(code >> 4 & 1) + " sub " + std::to_string(code & kSubChannelBits);
}

// "1.5", "0.25", "3.32", "1000": three significant digits, whole from 100 up.
std::string Short(double value) { return Format(value >= 100 ? "%.0f" : "%.3g", value); }

}  // namespace

std::string AboutDuration(double seconds) {
  if (seconds < 1) return "about " + Format("%.2g", seconds) + " s";
  if (seconds < 120) return "about " + Format("%.0f", seconds) + " s";
  if (seconds < 7200) return "about " + Format("%.0f", seconds / 60) + " min";
  if (seconds < 172800) return "about " + Format("%.1f", seconds / 3600) + " h";
  return "about " + Format("%.1f", seconds / 86400) + " days";
}

std::string ReadDescription(const Configuration& cfg, uint32_t intervalMs, std::optional<uint64_t> count,
                            std::optional<double> seconds, double conversionSeconds) {
  // Other bits of the channel byte are masked off, so a byte such as 0xA3 straight from the
  // settings reads as code 3.
  const uint32_t code = cfg.channelCode & kInputBits;
  std::string text = "code " + std::to_string(code) + " (" + ChannelOf(code) + "), " +
                     RangeName(cfg.polarity) + ", averaging " + std::to_string(cfg.averaging) + ", ";
  text += intervalMs > 0 ? "every " + std::to_string(intervalMs) + " ms" : "back to back";
  // A reading takes its conversions; an interval, when longer, paces them.
  const double reading = cfg.averaging * conversionSeconds;
  const double period = std::max(reading, intervalMs / 1000.0);
  if (count) {
    // N readings have N - 1 periods between their starts, and the last still takes its own
    // conversions. The count must be at least 1, since 0 would wrap in the unsigned subtraction.
    const double length = static_cast<double>(*count - 1) * period + reading;
    return text + ", " + std::to_string(*count) + (*count == 1 ? " reading, " : " readings, ") +
           AboutDuration(length);
  }
  if (seconds) {
    // A time shorter than half a period would round to 0 readings; at least one is announced.
    const double readings = std::max(1.0, std::round(*seconds / period));
    return text + ", about " + Format("%.0f", readings) + (readings == 1 ? " reading, " : " readings, ") +
           AboutDuration(*seconds);
  }
  return text + ", until stopped";
}

std::string ScanDescription(const Configuration& cfg, uint64_t scans, double runSeconds) {
  std::string text = std::to_string(cfg.pointsPerScan) + (cfg.pointsPerScan == 1 ? " point (" : " points (");
  for (uint32_t p = 1; p <= cfg.pointsPerScan; ++p) {
    const uint32_t code = cfg.PointCode(p) & kInputBits;
    text += (p > 1 ? ", code " : "code ") + std::to_string(code) + ": " + ChannelOf(code);
  }
  text += "), " + std::string(RangeName(cfg.polarity)) + ", averaging " + std::to_string(cfg.averaging) +
          ", " + Short(cfg.scanRate) + " scans/s, ";
  // 0 stands for no limit, and runSeconds is then left unread.
  if (scans == 0) return text + "until stopped";
  return text + std::to_string(scans) + (scans == 1 ? " scan, " : " scans, ") + AboutDuration(runSeconds);
}

std::string RateAtMost(double rate) {
  const int exponent = static_cast<int>(std::floor(std::log10(rate)));
  const int decimals = exponent >= 3 ? 0 : 3 - exponent;
  const double scale = std::pow(10.0, decimals);
  char text[64];
  // Rounding down comes before printing, because %.*f alone rounds to nearest: 853.67 with one
  // decimal must show 853.6, not 853.7.
  std::snprintf(text, sizeof text, "%.*f", decimals, std::floor(rate * scale) / scale);
  return text;
}
