// How a scripted scan ended, in the three places it is told: the csv's last
// comment line ("complete", "stopped by SIGTERM"), the one line on standard
// error, and the exit status.
#pragma once

#include <cstdint>
#include <string>

#include "board/scan_acquisition.h"
#include "stream/stream_output.h"
#include "stream/stream_writer.h"

struct ScanEnd {
  ScanRunEnd run;          // how the sampling run ended, and its scans
  uint64_t asked = 0;      // scans asked for; 0: until stopped
  int stopSignal = 0;      // the first stop signal, 0 for none
  WriterReport written;    // what reached the output
  std::string lost;        // a remote run's lost connection, as the message names it
};

// The words for how the run ended: "complete", "stopped by Ctrl+C",
// "stopped by SIGHUP", "stopped by the digital input", "the converter
// stopped answering", "the output could not keep up".
std::string EndText(const ScanEnd& end);

// Tells on standard error what the user must know (nothing for a complete
// run, or for a reader of standard output that went away, as `| head` does)
// and returns the exit status.
int ReportScanEnd(const ScanEnd& end, const StreamOutput& output);
