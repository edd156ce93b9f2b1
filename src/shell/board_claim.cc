// One lock for the whole run: the program drives one board at a time.
#include "shell/board_claim.h"

#include "board/board_lock.h"
#include "console/console.h"

namespace {

constexpr size_t kRowWidth = 79;

// Built on the first call; claiming and letting go must share this one object, or a release would
// miss the lock that was taken.
BoardLock& TheLock() {
  static BoardLock lock;
  return lock;
}

}  // namespace

bool ClaimBoard(uint32_t address, std::string& why) {
  return TheLock().Take(address, "adc786", why) == BoardLockStatus::kTaken;
}

void LetGoOfBoard() { TheLock().Release(); }

void ShowBoardRefusal(uint32_t address, const std::string& why) {
  std::string line = "ADC " + std::to_string(address) + ": " + why;
  // A longer line keeps its first 76 characters, and the three dots bring it to exactly 79.
  if (line.size() > kRowWidth) line = line.substr(0, kRowWidth - 3) + "...";
  const CursorPosition prompt = ReadCursorPosition();
  MoveCursor(0, static_cast<int16_t>(prompt.row + 2));
  Print("%s", line.c_str());
  MoveCursor(prompt.column, prompt.row);
}
