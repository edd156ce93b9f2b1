// Writes a run's completed scans as a text file: one line per scan, written
// through large buffered blocks and saved through the shared file save.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_replace.h"

// kSaved; kCannotOpen: the file cannot be created or replaced (no folder,
// no permission); kWriteFailed: writing or replacing failed part way, a
// replaced target is untouched.
using ScanFileStatus = SaveStatus;

struct ScanData {
  const uint32_t* codes;  // scan after scan, pointsPerScan entries each
  uint32_t pointsPerScan;
  uint32_t scans;  // completed scans to write
  uint32_t polarity;
};

// The lines of data to an open descriptor; false on a write error (a pipe
// that takes nothing for stallLimitMs is one; -1 waits for it). The
// scripted scan writes its text output with this too, so both are the same
// bytes.
bool WriteScanLines(int fd, const ScanData& data, int stallLimitMs = kWriteStallLimitMs);

// A save in two halves, so that a file that cannot be created is known
// before any writing starts. Open refuses what opening the file for
// writing would refuse (kSaved here means it is ready to be written);
// Finish writes the lines and ends the save. What is replaced and what is
// written in place is the shared file save's (file_replace.h).
using PendingScanFile = FileSave;
ScanFileStatus OpenScanFile(const char* path, PendingScanFile& file);
ScanFileStatus FinishScanFile(PendingScanFile& file, const ScanData& data);
// Both halves.
ScanFileStatus WriteScanFile(const char* path, const ScanData& data);
