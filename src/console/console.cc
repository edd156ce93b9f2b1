// The console primitives over the installed backend: screen output, the
// two-code key reads with their kept second code, and the line entry.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

char InputBuffer[kInputBufferSize] = {};

namespace {

// The longest line the editor takes; the keys past it are ignored.
constexpr size_t kMaxTypedLine = 255;
// The most a line read hands out before its line end's zero byte.
constexpr size_t kMaxLineRead = kInputBufferSize - 1;

ConsoleBackend* g_backend = nullptr;
InputLostHandler g_inputLost = nullptr;

// The shared coordinate and cursor shape of the console model.
CursorPosition g_coordinate = {0, 0};
bool g_cursorVisible = true;

// The second code of the last extended key, returned by the next ReadKey.
std::optional<int> g_secondCode;
// A key KeyPressed saw waiting; it is still the next key of the input.
std::optional<KeyPress> g_peeked;
// What is left of a typed line longer than one line read hands out.
std::string g_lineRest;

void ReportInputLost() {
  if (g_inputLost != nullptr) g_inputLost();
}

// The next key press of the input, the peeked one first; false when the
// input is gone.
bool NextKeyPress(KeyPress& key) {
  if (g_peeked) {
    key = *g_peeked;
    g_peeked.reset();
    return true;
  }
  if (g_backend == nullptr) return false;
  if (g_backend->ReadKey(true, key) == KeyRead::kKey) return true;
  ReportInputLost();
  return false;
}

void WriteText(const char* text, size_t length) {
  if (g_backend != nullptr && length > 0) g_backend->Write(text, length);
}

// The cell before (column,row) in reading order, for Backspace over a
// wrapped line; false at the top left.
bool PreviousCell(int& column, int& row) {
  if (column > 0) {
    --column;
    return true;
  }
  if (row == 0) return false;
  column = kScreenColumns - 1;
  --row;
  return true;
}

// True when a character echoed at the cursor would not scroll the screen:
// anywhere but the last column of the bottom row.
bool EchoFits() {
  int column = 0, row = 0;
  g_backend->CursorPosition(column, row);
  if (column < kScreenColumns - 1) return true;
  if (!g_backend->MoveCursor(0, row + 1)) return false;
  g_backend->MoveCursor(column, row);
  return true;
}

// The line editor: echo at the cursor, Backspace erases, Esc erases the
// whole line (as a console's line input does), Enter ends it. Keys read here come from the input directly,
// so a second code kept from the discarded first key stays kept. False
// when the input went away before Enter.
bool EditLine(std::string& line) {
  size_t echoed = 0;  // the first `echoed` characters of line are on screen
  auto eraseLast = [&]() {
    if (line.size() == echoed) {
      int column = 0, row = 0;
      g_backend->CursorPosition(column, row);
      if (PreviousCell(column, row)) {
        g_backend->MoveCursor(column, row);
        WriteText(" ", 1);
        g_backend->MoveCursor(column, row);
      }
      --echoed;
    }
    line.pop_back();
  };
  for (;;) {
    KeyPress key;
    if (!NextKeyPress(key)) return false;
    if (key.second >= 0) continue;  // keys without a character edit nothing
    const int code = key.first;
    if (code == 13 || code == 10) {
      int column = 0, row = 0;
      g_backend->CursorPosition(column, row);
      if (!g_backend->MoveCursor(0, row + 1)) g_backend->MoveCursor(0, row);
      return true;
    }
    if (code == 8 || code == 127) {
      if (!line.empty()) eraseLast();
      continue;
    }
    if (code == 27) {
      while (!line.empty()) eraseLast();
      continue;
    }
    // Printable ASCII only: a byte of a multi-byte character cannot be
    // echoed as one cell, and Backspace would then erase the wrong cells.
    if (code < 32 || code > 126 || line.size() >= kMaxTypedLine) continue;
    const char c = static_cast<char>(code);
    if (echoed == line.size() && EchoFits()) {
      WriteText(&c, 1);
      ++echoed;
    }
    line.push_back(c);
  }
}

// Moves up to one line read's worth of text into InputBuffer and keeps the rest.
void HandOutLine(std::string text) {
  const size_t length = text.size() < kMaxLineRead ? text.size() : kMaxLineRead;
  std::memcpy(InputBuffer, text.data(), length);
  InputBuffer[length] = '\0';
  g_lineRest = text.substr(length);
}

}  // namespace

void SetConsoleBackend(ConsoleBackend* backend) { g_backend = backend; }

void SetInputLostHandler(InputLostHandler handler) { g_inputLost = handler; }

void ResetConsoleState() {
  InputBuffer[0] = '\0';
  g_coordinate = {0, 0};
  g_cursorVisible = true;
  g_secondCode.reset();
  g_peeked.reset();
  g_lineRest.clear();
}

void ClearScreen() {
  g_coordinate = {0, 0};
  if (g_backend == nullptr) return;
  g_backend->BlankScreen();
  g_backend->MoveCursor(0, 0);
}

void BlankScreen() {
  g_coordinate = {0, 0};
  if (g_backend != nullptr) g_backend->BlankScreen();
}

void MoveCursor(int16_t column, int16_t row) {
  g_coordinate = {column, row};
  if (g_backend != nullptr) g_backend->MoveCursor(column, row);
}

CursorPosition ReadCursorPosition() {
  int column = 0, row = 0;
  if (g_backend != nullptr) g_backend->CursorPosition(column, row);
  return {static_cast<int16_t>(column), static_cast<int16_t>(row)};
}

void ShowConsoleCursor() {
  g_cursorVisible = true;
  if (g_backend != nullptr) g_backend->SetCursorVisible(g_cursorVisible);
}

void HideConsoleCursor() {
  g_cursorVisible = false;
  if (g_backend != nullptr) g_backend->SetCursorVisible(g_cursorVisible);
}

void Print(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof buffer) {
    WriteText(buffer, static_cast<size_t>(length));
    return;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  WriteText(text.data(), static_cast<size_t>(length));
}

int ReadKey() {
  if (g_secondCode) {
    const int code = *g_secondCode;
    g_secondCode.reset();
    return code;
  }
  KeyPress key;
  if (!NextKeyPress(key)) return kKeyInputLost;
  if (key.second >= 0) g_secondCode = key.second;
  return key.first;
}

bool KeyPressed() {
  if (g_secondCode || g_peeked) return true;
  if (g_backend == nullptr) return false;
  KeyPress key;
  switch (g_backend->ReadKey(false, key)) {
    case KeyRead::kKey:
      g_peeked = key;
      return true;
    case KeyRead::kNone:
      return false;
    case KeyRead::kInputLost:
      ReportInputLost();
      return false;
  }
  return false;
}

void ReadLine() {
  if (ReadKey() == kKeyInputLost) return;
  if (!g_lineRest.empty()) {
    HandOutLine(std::move(g_lineRest));
    return;
  }
  std::string line;
  if (g_backend == nullptr || !EditLine(line)) return;
  line.push_back('\n');
  HandOutLine(std::move(line));
}

void ShowMessageBox(const char* title, const char* text) {
  if (g_backend == nullptr) return;
  g_backend->MessageBox(title, text);
  // The box reads its own keys; if the input went away meanwhile, say so
  // now rather than at the next read.
  if (!g_peeked) {
    KeyPress key;
    const KeyRead read = g_backend->ReadKey(false, key);
    if (read == KeyRead::kKey) g_peeked = key;
    if (read == KeyRead::kInputLost) ReportInputLost();
  }
}
