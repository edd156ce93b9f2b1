// What the csv output of a scripted run starts with: "# key: value"
// comment lines that say how it was taken, and the trimmed millivolt text
// of its values.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "settings/configuration.h"

using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// "2026-12-23T17:40:02.123+00:00": local time with its offset.
std::string Iso8601(std::chrono::system_clock::time_point when);
// The lines every run shares: command, start time, address, clock class,
// range and averaging.
HeaderLines CommonHeader(const char* command, std::chrono::system_clock::time_point start,
                         const Configuration& cfg);
// "# key: value\n" for each line.
std::string CommentLines(const HeaderLines& lines);
// A millivolt value with three decimals and no padding: "-4999.990".
void AppendMillivolts(std::string& out, double millivolts);
