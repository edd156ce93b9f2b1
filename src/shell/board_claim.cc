// One lock for the whole run: the program drives one board at a time.
#include "shell/board_claim.h"

#include <algorithm>
#include <utility>
#include <vector>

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

// Said once a run: where the lock's file may go does not change while the
// program runs, and every board check would otherwise stop on it.
bool g_toldNoLock = false;

}  // namespace

std::vector<std::string> WrappedLines(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    const size_t end = blank == std::string::npos ? text.size() : blank;
    std::string word = text.substr(at, end - at);
    at = end == text.size() ? end : end + 1;
    // A word longer than a row (a long path) is cut where the row ends.
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ClaimBoard(uint32_t address, std::string& why) {
  switch (TheLock().Take(address, "adc786", why)) {
    case BoardLockStatus::kTaken:
      return true;
    case BoardLockStatus::kInUse:
      return false;
    case BoardLockStatus::kNoLockFolder:
      if (!g_toldNoLock) ShowNoBoardLock(address, why);
      g_toldNoLock = true;
      return true;
  }
  return false;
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

void ShowNoBoardLock(uint32_t address, const std::string& why) {
  std::vector<std::string> lines =
      WrappedLines("ADC " + std::to_string(address) + ": " + why + "; " + kWithoutTheLock + ".", kRowWidth);
  lines.push_back("press any key to continue");
  const CursorPosition prompt = ReadCursorPosition();
  const int rows = static_cast<int>(lines.size());
  const int first = std::max(0, std::min(prompt.row + 2, kScreenRows - rows));
  for (int i = 0; i < rows && first + i < kScreenRows; ++i) {
    MoveCursor(0, static_cast<int16_t>(first + i));
    Print("%s", lines[static_cast<size_t>(i)].c_str());
  }
  ReadKey();
  // The screen as it was, for the search that follows.
  const std::string blank(kRowWidth, ' ');
  for (int i = 0; i < rows && first + i < kScreenRows; ++i) {
    MoveCursor(0, static_cast<int16_t>(first + i));
    Print("%s", blank.c_str());
  }
  MoveCursor(prompt.column, prompt.row);
}
