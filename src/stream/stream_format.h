// A format as the stream writer calls it: the text before the first scan,
// each scan's text, and the text after the last, each appended to out. The
// front end that starts a stream makes it (the scripted scan's formats are
// cli/scan_output.h); the writer calls it on its own thread only.
#pragma once

#include <cstdint>
#include <string>

struct StreamFormat {
  virtual ~StreamFormat() = default;
  // Before the first scan (csv: its comment lines and header row).
  virtual void Begin(std::string& out) = 0;
  // One scan: its number (from 1), when it started (microseconds from the
  // run's start; a format that wraps another may put the origin at a later
  // scan, making earlier ones negative) and its points' raw codes.
  virtual void Scan(uint64_t number, int64_t startMicros, const uint32_t* codes, std::string& out) = 0;
  // Before the end, when scans were late: how many, and the latest's
  // distance from its grid time. A format may leave it out.
  virtual void Late(uint64_t /*late*/, double /*mostLateMicros*/, std::string& /*out*/) {}
  // After the last scan: how many the run took and how it ended
  // ("complete", "stopped by Ctrl+C", ...).
  virtual void End(uint64_t scans, const std::string& how, std::string& out) = 0;
};
