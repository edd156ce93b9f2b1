// The name is the line's first word, cut after 13 characters as the file
// name prompt always has; the file is written by the block writer.
#include "scan/scan_export.h"

#include <cstddef>

#include "console/console.h"
#include "scan/scan_file.h"
#include "settings/line_parse.h"

namespace {

constexpr size_t kMaxFileName = 13;

}  // namespace

void SaveScanData(Configuration& cfg, const ScanBuffer& buffer) {
  Print("\n\nEnter the name of the text file ");
  ReadLine();
  char name[kMaxFileName + 1] = {};
  if (!ParseWord(InputBuffer, name, kMaxFileName)) return;

  PendingScanFile file;
  if (OpenScanFile(name, file) != ScanFileStatus::kSaved) {
    Print("unable to open file %s\nPress any key to continue", name);
    ReadKey();
    return;
  }
  Print("Saving data...");
  const ScanData data{buffer.Data(), cfg.pointsPerScan, CompletedScans(cfg, buffer), cfg.polarity};
  if (FinishScanFile(file, data) != ScanFileStatus::kSaved) {
    // A failed write is told, not reported as saved, on the rows below
    // "Saving data..."; an older file of that name is still there.
    Print("\nunable to write file %s\nPress any key to continue", name);
    ReadKey();
    return;
  }
  const CursorPosition at = ReadCursorPosition();
  MoveCursor(1, at.row);
  Print("Data saved in file %s", name);
}
