// The name is the line's first word, cut after 13 characters as the file
// name prompt always has; the file is written by the block writer.
#include <cstddef>

#include "board/model786.h"
#include "console/console.h"
#include "settings/line_parse.h"
#include "scan/scan_file.h"
#include "scan/scan_export.h"

namespace {

constexpr size_t kMaxFileName = 13;

}  // namespace

uint32_t CompletedScans(const Configuration& cfg, const ScanBuffer& buffer) {
  const uint32_t points = cfg.pointsPerScan == 0 ? 1 : cfg.pointsPerScan;
  const uint32_t held = buffer.Entries() / points;
  const uint32_t completed = cfg.controlCodes[kCompletedScansEntry];
  return completed < held ? completed : held;
}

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
