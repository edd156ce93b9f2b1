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
  // One scan: its number (from 1) and its points' raw codes.
  virtual void Scan(uint64_t number, const uint32_t* codes, std::string& out) = 0;
  // After the last scan: how many the run took and how it ended
  // ("complete", "stopped by Ctrl+C", ...).
  virtual void End(uint64_t scans, const std::string& how, std::string& out) = 0;
};
