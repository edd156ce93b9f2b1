// What the scripted commands' end-to-end cases share: the noise-free board
// they run on, and the reading of what the commands printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

// Noise-free inputs, so that every settled value is known to the count.
inline constexpr const char* kBoard =
    "noise_uv = 0\n"
    "input.0 = dc 1.25\n"
    "input.1 = dc -2.5\n"
    "input.2 = dc 2.5\n"
    "input.3 = dc 0.625\n";
inline constexpr double kInputMv[] = {1250.0, -2500.0, 2500.0, 625.0};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// text less what a scan's end says of late scans (the warning on standard
// error, the csv's "# late:" line): a run on a loaded machine (a whole test
// suite at once) may have some at the highest rate, and a case about
// something else leaves them out.
inline std::string WithoutLateScans(const std::string& text) {
  std::string kept;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("# late: ", 0) == 0 || line.find(" scans started late, more than ") != std::string::npos)
      continue;
    kept += line + "\n";
  }
  return text.empty() || text.back() == '\n' || kept.empty() ? kept : kept.substr(0, kept.size() - 1);
}

// The rows of a csv text that are not comments.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("#", 0) == 0) continue;
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}
