// One table of the fields, their names and their decimals, that every form
// walks, so that no form can show a figure to other digits than the rest.
#include "cli/stats_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/value_text.h"

namespace {

struct Field {
  const char* name;   // as the comment line, the csv and the json name it
  const char* title;  // the table's column head
  int width;          // the table's column width
  int decimals;       // -1: a count
  double RunFigures::*figure;
  uint64_t RunFigures::*count;
};

constexpr Field kFields[] = {
    {"n", "n", 10, -1, nullptr, &RunFigures::count},
    {"mean_mV", "mean mV", 14, 6, &RunFigures::meanMv, nullptr},
    {"sd_uV", "sd uV", 10, 3, &RunFigures::sdUv, nullptr},
    {"sd_counts", "sd counts", 10, 3, &RunFigures::sdCounts, nullptr},
    {"min_mV", "min mV", 14, 6, &RunFigures::minMv, nullptr},
    {"max_mV", "max mV", 14, 6, &RunFigures::maxMv, nullptr},
    {"pp_uV", "pp uV", 11, 3, &RunFigures::ppUv, nullptr},
    {"bits", "bits", 5, 1, &RunFigures::bits, nullptr},
    {"drift_uV_per_h", "drift uV/h", 11, 3, &RunFigures::driftUvPerHour, nullptr},
    {"failed", "failed", 7, -1, nullptr, &RunFigures::failed},
};

// The field's text; unknown for a figure that is not known.
std::string Text(const Field& field, const RunFigures& figures, const char* unknown) {
  if (field.decimals < 0) return std::to_string(figures.*field.count);
  const double value = figures.*field.figure;
  if (!std::isfinite(value)) return unknown;
  std::string text;
  AppendFixed(text, value, field.decimals);
  return text;
}

// Right-aligned in width, and at least a blank from the column before.
void Pad(std::string& out, const std::string& text, int width) {
  out += ' ';
  for (int i = static_cast<int>(text.size()); i < width; ++i) out += ' ';
  out += text;
}

}  // namespace

std::string StatsFieldsText(const StatsRow& row) {
  std::string line = "code=" + row.code;
  for (const Field& field : kFields)
    line += std::string(" ") + field.name + "=" + Text(field, row.figures, "nan");
  return line;
}

std::string StatsCommentLine(const StatsRow& row) { return "# stats: " + StatsFieldsText(row) + "\n"; }

std::string StatsTable(const std::vector<StatsRow>& rows) {
  int codeWidth = 4;
  for (const StatsRow& row : rows) codeWidth = std::max(codeWidth, static_cast<int>(row.code.size()));
  std::string table;
  table += std::string(codeWidth > 4 ? codeWidth - 4 : 0, ' ') + "code";
  for (const Field& field : kFields) Pad(table, field.title, field.width);
  table += '\n';
  for (const StatsRow& row : rows) {
    table += std::string(codeWidth - std::min<int>(codeWidth, row.code.size()), ' ') + row.code;
    for (const Field& field : kFields) Pad(table, Text(field, row.figures, "-"), field.width);
    table += '\n';
  }
  return table;
}

std::string StatsCsv(const std::vector<StatsRow>& rows) {
  std::string csv = "code";
  for (const Field& field : kFields) csv += std::string(",") + field.name;
  csv += '\n';
  for (const StatsRow& row : rows) {
    csv += row.code;
    for (const Field& field : kFields) csv += "," + Text(field, row.figures, "");
    csv += '\n';
  }
  return csv;
}

void StatsJson(JsonWriter& json, const std::vector<StatsRow>& rows) {
  json.BeginArray();
  for (const StatsRow& row : rows) {
    json.BeginObject();
    json.Key("code");
    uint64_t code = 0;
    const bool numeric = !row.code.empty() && row.code.find_first_not_of("0123456789") == std::string::npos;
    if (numeric) {
      code = std::stoull(row.code);
      json.Number(static_cast<int64_t>(code));
    } else {
      json.String(row.code);
    }
    for (const Field& field : kFields) {
      json.Key(field.name);
      if (field.decimals < 0) {
        json.Number(static_cast<int64_t>(row.figures.*field.count));
      } else {
        // The digits of the other forms, so that every form says the same.
        const std::string text = Text(field, row.figures, "");
        json.Number(text.empty() ? std::nan("") : std::strtod(text.c_str(), nullptr));
      }
    }
    json.EndObject();
  }
  json.EndArray();
}
