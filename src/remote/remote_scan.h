// A run on a board that adc786 serve serves, pulled into the same queue a
// run on this machine's board fills: the scans come as the server's
// DATA:REMove? readings, turned back into the raw codes they were made
// from, so that whatever writes the queue writes them as it would the
// local run's.
#pragma once

#include <cstdint>

#include "board/scan_acquisition.h"
#include "remote/scpi_client.h"
#include "stream/scan_queue.h"

// How a remote run ends when its connection is lost: the scans received
// before are in the queue, whole.
inline constexpr ScanResult kScanConnectionLost = ScanResult::kConnectionLost;

struct RemoteRun {
  uint64_t scans = 0;        // scans asked for; 0: until stopped
  uint32_t points = 1;       // readings per scan
  uint32_t polarity = 0;     // the range the readings were scaled in
  double rateHz = 1;         // how often to look for new scans
  bool (*stop)() = nullptr;  // a stop request: the remote run is aborted, its scans taken
};

// The run started with INITiate, its readings answered in ASCii: pulls its
// scans into queue, in order, on the calling thread, until it ends; then
// marks the queue ended. A queue with no room for the next scan aborts the
// remote run (kScanStoreFull), as a local run stops. The end's result is
// the one a local run would give (the digital input from
// STATus:OPERation:CONDition?, a full server buffer or a silent converter
// from the error queue), or kScanConnectionLost.
ScanRunEnd PullRemoteScans(ScpiClient& client, ScanQueue& queue, const RemoteRun& run);

// The raw code a run's reading in volts was scaled from, and the reading
// as ReadVolts makes it from the sum of `averaging` codes, which the volts
// a server answers may give to fewer digits.
uint32_t ScanCodeOf(double volts, uint32_t polarity);
double ReadingOf(double volts, uint32_t polarity, uint32_t averaging);
