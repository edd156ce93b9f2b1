// Entries are laid out in blocks of 16 rows (rows 4 to 19), block 1 at
// column 1 and each further block 19 columns to the right; the editor walks
// the same layout as the table screen.
#include "scan/control_codes.h"

#include "board/model786.h"
#include "board/sampling_run.h"
#include "console/console.h"
#include "console/keys.h"
#include "settings/line_parse.h"

namespace {

constexpr int16_t kFirstColumn = 1;
constexpr int16_t kBlockStep = 19;
constexpr int16_t kFirstRow = 4;
constexpr int16_t kEndRow = 20;
constexpr int16_t kHintColumn = 10;
// The 27 characters of the question fill columns 10 to 36; the cursor waits one blank behind them.
constexpr int16_t kReviseKeyColumn = 38;

// Moves (column,row) on to the next entry's place.
void StepPlace(int16_t& column, int16_t& row, bool more) {
  ++row;
  // No block opens after the last entry: with 16 points the column stays 1, while entry 17 of a
  // longer scan goes to column 20, row 4.
  if (row == kEndRow && more) {
    column = static_cast<int16_t>(column + kBlockStep);
    row = kFirstRow;
  }
}

uint32_t LimitCode(uint32_t code) { return code > kMaxControlCode ? kMaxControlCode : code; }

}  // namespace

uint32_t NextIncrementCode(uint32_t previous) {
  const uint32_t next = previous + 1;  // the seed wraps to 0
  return next > kMaxControlCode ? 0 : next;
}

void ShowControlCodes(Configuration& cfg) {
  const uint32_t points = cfg.pointsPerScan;
  BlankScreen();
  MoveCursor(1, 1);
  Print("  data\n");
  Print("  point   CCode\n");
  MoveCursor(kHintColumn, kStatusRow);
  Print("Press RETURN to leave unchanged");
  if (points > 1) Print(", I to increment ");
  int16_t column = kFirstColumn;
  int16_t row = kFirstRow;
  for (uint32_t i = 1; i <= points; ++i) {
    MoveCursor(column, row);
    Print("   %2d      %2u  ", static_cast<int>(i), cfg.PointCode(i));
    const int16_t blockColumn = column;
    StepPlace(column, row, i != points);
    if (column != blockColumn) {
      MoveCursor(column, 1);
      Print("  data");
      MoveCursor(column, 2);
      Print("  point   CCode");
    }
  }
  SetWrapAroundEntry(cfg);
}

void EditControlCodes(Configuration& cfg) {
  ShowControlCodes(cfg);
  const uint32_t points = cfg.pointsPerScan;
  bool incrementing = false;
  cfg.IncrementSeed() = kIncrementSeed;
  int16_t column = kFirstColumn;
  int16_t row = kFirstRow;
  for (uint32_t i = 1; i <= points; ++i) {
    uint32_t& code = cfg.PointCode(i);
    // Point 1 increments from the seed, which stands just before it.
    const uint32_t previous = i == 1 ? cfg.IncrementSeed() : cfg.PointCode(i - 1);
    if (incrementing) {
      code = NextIncrementCode(previous);
    } else {
      // Onto the code's first digit, so typing echoes over the old code.
      MoveCursor(static_cast<int16_t>(column + (code < 10 ? 12 : 11)), row);
      ReadLine();
      if (InputBuffer[0] == 'i' || InputBuffer[0] == 'I') {
        incrementing = true;
        code = NextIncrementCode(previous);
      } else if (ParseUnsigned(InputBuffer, code)) {
        code = LimitCode(code);
      }
    }
    MoveCursor(static_cast<int16_t>(column + 11), row);
    Print("%2u       ", code);
    StepPlace(column, row, i != points);
  }
  SetWrapAroundEntry(cfg);
}

// False means a leave key, true that the codes stand. Edits made before leaving stay in cfg, and
// any other key repeats the question.
bool ReviewControlCodes(Configuration& cfg) {
  for (;;) {
    ClearScreen();
    Print("Review or revise control codes (Y/N)? ");
    const int key = ReadKey();
    if (IsLeaveKey(key)) return false;
    if (IsNoKey(key)) {
      SetWrapAroundEntry(cfg);
      return true;
    }
    if (IsYesKey(key)) break;
  }
  EditControlCodes(cfg);
  for (;;) {
    MoveCursor(kHintColumn, kStatusRow);
    // The 64 columns cover the editor's hint, which is at most 48 characters long.
    Print("%-64s", "Revise control codes (Y/N)?");
    MoveCursor(kReviseKeyColumn, kStatusRow);
    const int key = ReadKey();
    if (IsLeaveKey(key)) return false;
    if (IsNoKey(key)) return true;
    if (IsYesKey(key)) EditControlCodes(cfg);
  }
}
