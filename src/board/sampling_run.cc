// The first input is selected before the settling wait and the run's first
// conversion follows the wait, so data point 1 of scan 1 is read from an
// input that has had its full settling time.
#include "board/sampling_run.h"

void SetWrapAroundEntry(Configuration& cfg) { cfg.WrapAroundCode() = cfg.PointCode(1); }

void PrepareSamplingRun(Configuration& cfg, SettlingWait settle) {
  SetWrapAroundEntry(cfg);
  SelectInput(cfg, cfg.PointCode(1));
  settle(cfg);
}
