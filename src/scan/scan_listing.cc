// The listing follows the cursor rather than counting lines: it wraps a
// scan's values once the cursor passes column 70 and pauses once the cursor
// passes row 24, which only a console taller than the screen lets happen.
#include "scan/scan_listing.h"

#include <cstddef>

#include "board/model786.h"
#include "console/console.h"
#include "console/keys.h"
#include "measure/scan_text.h"

namespace {

constexpr int kWrapColumn = 70;
constexpr int kPauseRow = 24;

}  // namespace

void ShowScanResults(Configuration& cfg, const ScanBuffer& buffer) {
  const uint32_t scans = CompletedScans(cfg, buffer);
  const uint32_t points = cfg.pointsPerScan;
  ClearScreen();
  Print("any key to continue, ESC to end%20s", "");
  MoveCursor(0, 1);
  for (uint32_t s = 0; s < scans; ++s) {
    Print("%-4ld", static_cast<long>(s) + 1);
    const uint32_t* codes = buffer.Data() + static_cast<size_t>(s) * points;
    for (uint32_t p = 0; p < points; ++p) {
      char text[kMaxFixedText + 1];
      *AppendFixed3(text, ScanMillivolts(codes[p], cfg.polarity)) = '\0';
      Print(" %s ", text);
      if (ReadCursorPosition().column > kWrapColumn) Print("\n    ");
    }
    Print("\n");
    if (ReadCursorPosition().row > kPauseRow) {
      if (IsLeaveKey(ReadKey())) return;
      MoveCursor(1, 1);
    }
  }
}
