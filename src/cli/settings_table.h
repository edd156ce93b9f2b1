// The settings of 786ewin.cfg by name, as adc786 config shows and sets
// them: each with its value as text, its unit, what it does, and the check
// a new value meets, the full-screen program's own rules.
#pragma once

#include <span>
#include <string>

#include "settings/configuration.h"

// What a new value came to.
enum class SettingChange {
  kSet,      // taken as it stands
  kClamped,  // held to the range as the prompts hold it; note says how
  kRefused,  // no value the prompts take; note gives the range
};

struct SettingRow {
  const char* name;     // "delay_ms"
  const char* unit;     // "ms", "Hz"; "" for none
  const char* meaning;  // what it does
  std::string (*get)(const Configuration& cfg);
  // Null for a setting only the program writes (the last run's scans).
  SettingChange (*set)(Configuration& cfg, const std::string& text, std::string& note);
  bool number;  // shown as a number in JSON
};

// In the order of 786ewin.cfg's lines.
std::span<const SettingRow> SettingRows();
// Null for a name that is none of them.
const SettingRow* SettingRowOf(const std::string& name);
// "address, rate_hz, ...".
std::string SettingNames();
