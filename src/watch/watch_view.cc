// Rows before the header's codes are known cannot be drawn; the codes are
// chosen at the first row, when a text recording shows how many values it has.
#include "watch/watch_view.h"

WatchView MakeWatchView(const std::string& source, const std::vector<uint32_t>& codes, double lastSeconds) {
  WatchView view;
  view.source = source;
  view.codes = codes;
  view.lastSeconds = lastSeconds;
  return view;
}

bool TakeLine(WatchView& view, std::string_view line) {
  if (!view.problem.empty()) return false;
  const LineKind kind = ParseRecordingLine(view.parser, line);
  if (kind == LineKind::kError) {
    view.problem = ErrorText(view.parser.error);
    return false;
  }
  if (kind != LineKind::kRow) return true;
  if (!view.chosen) {
    std::string error;
    if (!ChooseSeries(view.parser, view.codes, view.choice, error)) {
      view.problem = error;
      return false;
    }
    view.chosen = true;
    const size_t series = view.choice.columns.size();
    view.run = view.lastSeconds > 0.0 ? MakeWindowRun(series, kWatchBuckets, view.lastSeconds)
                                      : MakeWholeRun(series, kWatchBuckets);
    view.latest.assign(series, 0.0);
  }
  RowMillivolts(view.parser, view.choice, view.millivolts);
  AddScan(view.run, RowTime(view.parser, view.choice), view.millivolts);
  view.latest = view.millivolts;
  return true;
}
