// Codes come from the csv's header; a code that comes twice is drawn as
// often, its later columns named by their place, as the csv names them.
#include "chart/recorded_series.h"

#include <cmath>

namespace {

std::string CodeList(const std::vector<uint32_t>& codes) {
  std::string list;
  for (size_t i = 0; i < codes.size(); ++i) list += (i == 0 ? "" : " ") + std::to_string(codes[i]);
  return list;
}

}  // namespace

bool ChooseSeries(const RecordingParser& parser, const std::vector<uint32_t>& codes, SeriesChoice& choice,
                  std::string& error) {
  const RecordingHeader& header = parser.header;
  // Cleared first, so that nothing is carried over from an earlier choice. After a false return it
  // can still hold the columns of those codes that were found.
  choice = {};
  choice.polarity = header.range == "unipolar" ? 0u : 128u;
  choice.timed = header.form != RecordingForm::kScanText;
  if (header.form != RecordingForm::kCsv) {
    if (!codes.empty()) {
      error = "a text recording names no codes; --codes needs a csv recording";
      return false;
    }
    for (size_t i = 0; i < parser.values.size(); ++i) {
      choice.columns.push_back(i);
      choice.names.push_back(header.form == RecordingForm::kReadText ? "value"
                                                                     : "point " + std::to_string(i + 1));
    }
    return true;
  }
  std::vector<int> seen(64, 0);
  for (size_t i = 0; i < header.codes.size(); ++i) {
    const uint32_t code = header.codes[i];
    // Header codes 0, 3, 0 with code 0 asked for give columns 0 and 2, named "code 0" and "code 0
    // (2)". A code of 64 or more is not counted here, so its repeats all get the plain name.
    const int time = code < seen.size() ? ++seen[code] : 1;
    bool wanted = codes.empty();
    // Asking for a code twice does not draw it twice, and the order asked in does not matter,
    // since the loop outside runs over the recording's columns.
    for (const uint32_t asked : codes) wanted = wanted || asked == code;
    if (!wanted) continue;
    choice.columns.push_back(i);
    choice.names.push_back("code " + std::to_string(code) + (time > 1 ? " (" + std::to_string(time) + ")" : ""));
  }
  // The loop above passes over columns nobody asked for but cannot tell that an asked code had no
  // column, so each one is looked up again.
  for (const uint32_t asked : codes) {
    bool found = false;
    for (const uint32_t code : header.codes) found = found || code == asked;
    if (!found) {
      error = "code " + std::to_string(asked) + " is not in the recording (its codes: " + CodeList(header.codes) +
              ")";
      return false;
    }
  }
  return true;
}

double RowTime(const RecordingParser& parser, const SeriesChoice& choice) {
  // A timed row whose time is not a finite number falls back to its row number too.
  if (choice.timed && std::isfinite(parser.row.time)) return parser.row.time;
  return static_cast<double>(parser.row.number);
}

void RowMillivolts(const RecordingParser& parser, const SeriesChoice& choice, std::vector<double>& out) {
  out.resize(choice.columns.size());
  const bool unipolar = choice.polarity == 0;
  for (size_t i = 0; i < choice.columns.size(); ++i) {
    const size_t column = choice.columns[i];
    // A row shorter than the header gives NaN for its absent columns, which keeps out in step with
    // choice.columns; AddScan and AddToHistogram pass over such values.
    out[i] = column < parser.values.size()
                 ? ValueToMillivolts(parser.values[column], parser.header.unit, unipolar)
                 : std::nan("");
  }
}

const char* TimeUnitOf(const SeriesChoice& choice) { return choice.timed ? "seconds" : "scans"; }
