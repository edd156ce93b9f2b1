// The in-memory console for tests: 80 columns, wrapping and scrolling as a
// console buffer does, keys from a script that ends as the input would.
#include "console/testing/memory_screen.h"

#include <algorithm>

namespace {

void ThrowScriptEnded() { throw ScriptEnded{}; }

}  // namespace

MemoryScreen::MemoryScreen(int rows)
    : rows_(std::max(rows, 1)), cells_(rows_, std::string(kScreenColumns, ' ')) {}

void MemoryScreen::Type(std::string_view text) {
  for (const char c : text) PressKey(static_cast<unsigned char>(c));
}

void MemoryScreen::PressKey(int first, int second) { keys_.push_back({nullptr, {first, second}}); }

void MemoryScreen::PressKeyWhen(std::function<bool()> ready, int first, int second) {
  keys_.push_back({std::move(ready), {first, second}});
}

bool MemoryScreen::KeysLeft() const { return !keys_.empty(); }

std::string MemoryScreen::Row(int row) const {
  if (row < 0 || row >= rows_) return std::string();
  return cells_[row];
}

std::string MemoryScreen::Text(int column, int row, int length) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= kScreenColumns || length <= 0) {
    return std::string();
  }
  return cells_[row].substr(column, length);
}

std::string MemoryScreen::Dump() const {
  std::string text;
  for (const std::string& row : cells_) {
    text.append(row, 0, row.find_last_not_of(' ') + 1);
    text.push_back('\n');
  }
  return text;
}

int MemoryScreen::CursorColumn() const { return column_; }
int MemoryScreen::CursorRow() const { return row_; }
bool MemoryScreen::CursorVisible() const { return cursorVisible_; }
uint64_t MemoryScreen::BytesWritten() const { return bytesWritten_; }
const std::vector<std::string>& MemoryScreen::MessageBoxes() const { return messageBoxes_; }

void MemoryScreen::Write(const char* text, size_t length) {
  bytesWritten_ += length;
  auto nextRow = [this]() {
    column_ = 0;
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.push_back(std::string(kScreenColumns, ' '));
  };
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    switch (c) {
      case '\n':
        nextRow();
        break;
      case '\r':
        column_ = 0;
        break;
      case '\b':
        if (column_ > 0) --column_;
        break;
      case '\a':
        break;
      case '\t':  // blanks to the next tab stop, as the terminal writes it
        do {
          cells_[row_][column_] = ' ';
          if (++column_ == kScreenColumns) nextRow();
        } while (column_ % 8 != 0);
        break;
      default:
        cells_[row_][column_] = c;
        if (++column_ == kScreenColumns) nextRow();
        break;
    }
  }
}

bool MemoryScreen::MoveCursor(int column, int row) {
  if (column < 0 || column >= kScreenColumns || row < 0 || row >= rows_) return false;
  column_ = column;
  row_ = row;
  return true;
}

void MemoryScreen::BlankScreen() {
  const int rows = std::min(rows_, kScreenRows);
  for (int row = 0; row < rows; ++row) cells_[row].assign(kScreenColumns, ' ');
}

void MemoryScreen::CursorPosition(int& column, int& row) {
  column = column_;
  row = row_;
}

void MemoryScreen::SetCursorVisible(bool visible) { cursorVisible_ = visible; }

// A key that is not ready yet is not there for a look that does not wait;
// a read that waits for it could never see it become ready (nothing else
// runs meanwhile), so for that read the script has ended.
KeyRead MemoryScreen::ReadKey(bool wait, KeyPress& key) {
  if (keys_.empty()) return KeyRead::kInputLost;
  ScriptedKey& next = keys_.front();
  if (next.ready && !next.ready()) return wait ? KeyRead::kInputLost : KeyRead::kNone;
  key = next.key;
  keys_.pop_front();
  return KeyRead::kKey;
}

// Recorded as the title, a line end, then the text.
void MemoryScreen::MessageBox(const char* title, const char* text) {
  messageBoxes_.push_back(std::string(title) + "\n" + text);
  KeyPress key;
  while (ReadKey(true, key) == KeyRead::kKey) {
    if (key.second < 0 && (key.first == 13 || key.first == ' ' || key.first == 27)) return;
  }
}

ScopedMemoryConsole::ScopedMemoryConsole(int rows) : screen_(rows) {
  ResetConsoleState();
  SetConsoleBackend(&screen_);
  SetInputLostHandler(ThrowScriptEnded);
}

ScopedMemoryConsole::~ScopedMemoryConsole() {
  SetInputLostHandler(nullptr);
  SetConsoleBackend(nullptr);
  ResetConsoleState();
}

bool RunUntilScriptEnds(const std::function<void()>& screen) {
  try {
    screen();
    return true;
  } catch (const ScriptEnded&) {
    return false;
  }
}
