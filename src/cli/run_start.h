// How a run of read or scan starts: at once, at a time of day (--at), in a
// burst every period (--every), or when a data point crosses a level
// (--start-when CODE above|below LEVEL, with --pre N scans kept from before
// it). Parsed, checked before the run (a condition that can never be met is
// refused), waited for asleep, and said in the csv's header.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using WallClock = std::chrono::system_clock;

struct LevelCrossing {
  uint32_t code = 0;
  bool above = true;      // above: from at or below the level to above it
  double millivolts = 0;  // the level, in the run's units
};

struct StartCondition {
  std::optional<std::string> at;       // --at, as typed: parsed when the run starts
  std::optional<double> everySeconds;  // --every
  std::optional<LevelCrossing> when;   // --start-when
  std::optional<uint64_t> pre;         // --pre: scans or readings kept from before the crossing
  bool Any() const { return at || everySeconds || when; }
};

// "02:00", "02:00:30" (the next time the clock shows it, today or
// tomorrow), or "2027-01-04T02:00[:SS]" ("T" or a blank), local time. A
// date and time that has passed is refused. False with the reason.
bool ParseStartTime(const std::string& text, WallClock::time_point now, WallClock::time_point& at,
                    std::string& error);
// --at, read against the clock as the command starts: a time a second away
// is not taken for tomorrow's once the calibration has taken that second.
// at stays empty without --at; false, once the command has said why, when
// the time is refused.
bool ReadStartTime(const char* command, const StartCondition& start, std::optional<WallClock::time_point>& at);
// The three words of --start-when: a code 0..31, above or below, and a
// level in millivolts. False with the reason.
bool ParseLevelCrossing(const std::vector<std::string>& words, LevelCrossing& crossing, std::string& error);

// Before the run, with what the run will be: its codes (one for a read),
// the range's lowest and highest millivolts, and how long one burst takes
// (0 for a run until stopped). Empty when the condition can be met, else
// why not.
std::string ImpossibleStart(const StartCondition& start, const std::vector<uint32_t>& codes, double lowestMv,
                            double highestMv, double burstSeconds, const char* lengthOptions);

// The csv header's "started" line: "at 2027-01-04T02:00:00.000+01:00",
// "every 600 s", "when code 0 went above 1000 mV, 5 scans kept from
// before"; empty for a run that starts at once.
std::string StartedText(const StartCondition& start, std::optional<WallClock::time_point> at, const char* items);

// Asleep until when, or until a stop request: false when one came. On a
// terminal standard error shows the wait on a line of its own, redrawn each
// second; elsewhere one line says it.
// quiet leaves that line out.
bool WaitUntil(const char* command, WallClock::time_point when, const std::string& what, bool quiet);

// The level crossing as a run sees it, scan by scan: true for the first
// value that crossed (from at or below the level to above it, or the other
// way), never for the first value of all.
class CrossingWatch {
 public:
  explicit CrossingWatch(const LevelCrossing& crossing) : crossing_(crossing) {}
  bool Crossed(double millivolts);

 private:
  LevelCrossing crossing_;
  bool first_ = true;
  bool onTheOtherSide_ = false;  // the last value was at or on the far side of the level
};
