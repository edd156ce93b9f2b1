// A run source for the tests of what never starts a run: the instrument's
// commands apart from runs, the session's messages.
#pragma once

#include <string>
#include <vector>

#include "instrument/run_source.h"

// A stand-in without runs: every Start is refused, and nothing is ever
// running, finished or waiting.
class NoRunSource : public RunSource {
 public:
  bool Start(const RunRequest&, std::string& reason) override {
    reason = "no run support yet";
    return false;
  }
  void Abort() override {}
  bool Running() const override { return false; }
  bool Finished() const override { return false; }
  bool EndedByInput() const override { return false; }
  RunOutcome LastEnd() const override { return {}; }
  uint64_t ReadingsWaiting() const override { return 0; }
  void TakeReadings(uint64_t, std::vector<double>&) override {}
  void CopyReadings(uint64_t, std::vector<double>&) const override {}
  void Discard() override {}
};
