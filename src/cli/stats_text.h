// A run's statistics as the scripted commands write them: one row a code,
// as a "# stats:" comment line of named fields (one split reads it), a
// table for the eye, csv rows and a json array. The figures' digits are the
// same in every form, so that a run's end and adc786 stats over its
// recording agree to the last one.
#pragma once

#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "measure/run_statistics.h"

struct StatsRow {
  std::string code;  // the control code ("2"); a text recording's column ("point_1")
  RunFigures figures;
};

// "code=2 n=3600 mean_mV=1250.003125 sd_uV=15.021 sd_counts=1.575 min_mV=...
// max_mV=... pp_uV=... bits=16.5 drift_uV_per_h=-0.412 failed=0"; a figure
// that is not known (no reading, no time) is "nan".
std::string StatsFieldsText(const StatsRow& row);
// "# stats: " and the fields, a line.
std::string StatsCommentLine(const StatsRow& row);
// The table: a header line, then a row a code; an unknown figure is "-".
std::string StatsTable(const std::vector<StatsRow>& rows);
// The csv: "code,n,mean_mV,...,failed" and a row a code; unknown: empty.
std::string StatsCsv(const std::vector<StatsRow>& rows);
// Each row as an object of the fields' names; unknown: null.
void StatsJson(JsonWriter& json, const std::vector<StatsRow>& rows);
