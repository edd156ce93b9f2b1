// The text of a 786ewin.cfg for tests: its 44 lines as a save writes them,
// the defaults but for the fields a test sets. Header only, with no part of
// the program behind it, so the end-to-end tests use it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct SettingsText {
  uint32_t address = 560;
  double scanRate = 1000.0;  // written "%lf", as a save writes it
  uint32_t averaging = 1;
  uint32_t delayMs = 568;
  uint32_t points = 1;
  uint32_t scans = 100;
  uint32_t polarity = 128;
  uint32_t channel = 0;
  // The control codes from entry 1 on; the rest of the 34 entries are 0.
  std::vector<uint32_t> codes;
  uint32_t debugLevel = 0;

  // One string per line, without its line end: a test may change any of them.
  std::vector<std::string> Lines() const {
    char rate[64];
    std::snprintf(rate, sizeof rate, "%lf", scanRate);
    std::vector<std::string> lines = {std::to_string(address),
                                      rate,
                                      std::to_string(averaging),
                                      std::to_string(delayMs),
                                      std::to_string(points),
                                      std::to_string(scans),
                                      std::to_string(polarity),
                                      std::to_string(channel),
                                      "0"};
    for (size_t i = 0; i < 33; ++i) lines.push_back(std::to_string(i < codes.size() ? codes[i] : 0));
    lines.push_back("x");
    lines.push_back(std::to_string(debugLevel));
    return lines;
  }
  std::string Text() const { return JoinLines(Lines()); }

  // Lines, each followed by end.
  static std::string JoinLines(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
  }
};
