// Writes a run's completed scans as a text file: one line per scan, written
// through large buffered blocks into a temporary file beside the target,
// which then replaces the target in one rename.
#pragma once

#include <cstdint>
#include <string>

enum class ScanFileStatus {
  kSaved,
  kCannotOpen,   // the file cannot be created or replaced (no folder, no permission)
  kWriteFailed,  // writing or replacing failed part way; the target is untouched
};

struct ScanData {
  const uint32_t* codes;  // scan after scan, pointsPerScan entries each
  uint32_t pointsPerScan;
  uint32_t scans;         // completed scans to write
  uint32_t polarity;
};

// The lines of data to an open descriptor; false on a write error.
bool WriteScanLines(int fd, const ScanData& data);

// A save in two halves, so that a file that cannot be created is known
// before any writing starts. Open refuses what opening the file for
// writing would refuse and creates the temporary file (kSaved here means
// it is ready to be written); Finish writes it
// and renames it over the target, or removes it on failure. A link's own
// file is the target; a pipe or device is written in place, never replaced.
struct PendingScanFile {
  int fd = -1;
  std::string temporary;
  std::string target;
};
ScanFileStatus OpenScanFile(const char* path, PendingScanFile& file);
ScanFileStatus FinishScanFile(PendingScanFile& file, const ScanData& data);
// Both halves.
ScanFileStatus WriteScanFile(const char* path, const ScanData& data);
