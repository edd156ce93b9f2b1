// The console primitives over the installed backend: screen output, the
// two-code key reads with their kept second code, and the line entry.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "console/keys.h"

char InputBuffer[kInputBufferSize] = {};

namespace {

// The longest line the editor takes; the keys past it are ignored.
constexpr size_t kMaxTypedLine = 255;
// The most a line read hands out before its line end's zero byte.
constexpr size_t kMaxLineRead = kInputBufferSize - 1;

// What the primitives keep of the input between calls; a reset forgets it.
struct KeptInput {
  // The second code of the last extended key, returned by the next ReadKey.
  std::optional<int> secondCode;
  // A key KeyPressed saw waiting; it is still the next key of the input.
  std::optional<KeyPress> peeked;
  // What is left of a typed line longer than one line read hands out.
  std::string lineRest;
};

// Everything the primitives remember: what is installed, and the kept input.
struct ConsoleState {
  ConsoleBackend* backend = nullptr;
  InputLostHandler inputLost = nullptr;
  KeptInput kept;
};

ConsoleState g_console;

void ReportInputLost() {
  if (g_console.inputLost != nullptr) g_console.inputLost();
}

// The next key press of the input, the peeked one first; false when the
// input is gone.
bool NextKeyPress(KeyPress& key) {
  if (g_console.kept.peeked) {
    key = *g_console.kept.peeked;
    g_console.kept.peeked.reset();
    return true;
  }
  if (g_console.backend == nullptr) return false;
  if (g_console.backend->ReadKey(true, key) == KeyRead::kKey) return true;
  ReportInputLost();
  return false;
}

void WriteText(const char* text, size_t length) {
  if (g_console.backend != nullptr && length > 0) g_console.backend->Write(text, length);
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
  g_console.backend->CursorPosition(column, row);
  if (column < kScreenColumns - 1) return true;
  if (!g_console.backend->MoveCursor(0, row + 1)) return false;
  g_console.backend->MoveCursor(column, row);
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
      g_console.backend->CursorPosition(column, row);
      if (PreviousCell(column, row)) {
        g_console.backend->MoveCursor(column, row);
        WriteText(" ", 1);
        g_console.backend->MoveCursor(column, row);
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
    if (code == kEnterKey || code == 10) {
      int column = 0, row = 0;
      g_console.backend->CursorPosition(column, row);
      if (!g_console.backend->MoveCursor(0, row + 1)) g_console.backend->MoveCursor(0, row);
      return true;
    }
    if (code == 8 || code == 127) {
      if (!line.empty()) eraseLast();
      continue;
    }
    if (code == kEscapeKey) {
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
  g_console.kept.lineRest = text.substr(length);
}

}  // namespace

void SetConsoleBackend(ConsoleBackend* backend) { g_console.backend = backend; }

void SetInputLostHandler(InputLostHandler handler) { g_console.inputLost = handler; }

void ResetConsoleState() {
  InputBuffer[0] = '\0';
  g_console.kept = {};
}

void ClearScreen() {
  if (g_console.backend == nullptr) return;
  g_console.backend->BlankScreen();
  g_console.backend->MoveCursor(0, 0);
}

void BlankScreen() {
  if (g_console.backend != nullptr) g_console.backend->BlankScreen();
}

void MoveCursor(int16_t column, int16_t row) {
  if (g_console.backend != nullptr) g_console.backend->MoveCursor(column, row);
}

CursorPosition ReadCursorPosition() {
  int column = 0, row = 0;
  if (g_console.backend != nullptr) g_console.backend->CursorPosition(column, row);
  return {static_cast<int16_t>(column), static_cast<int16_t>(row)};
}

void ShowConsoleCursor() {
  if (g_console.backend != nullptr) g_console.backend->SetCursorVisible(true);
}

void HideConsoleCursor() {
  if (g_console.backend != nullptr) g_console.backend->SetCursorVisible(false);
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
  if (g_console.kept.secondCode) {
    const int code = *g_console.kept.secondCode;
    g_console.kept.secondCode.reset();
    return code;
  }
  KeyPress key;
  if (!NextKeyPress(key)) return kKeyInputLost;
  if (key.second >= 0) g_console.kept.secondCode = key.second;
  return key.first;
}

bool KeyPressed() {
  if (g_console.kept.secondCode || g_console.kept.peeked) return true;
  if (g_console.backend == nullptr) return false;
  KeyPress key;
  switch (g_console.backend->ReadKey(false, key)) {
    case KeyRead::kKey:
      g_console.kept.peeked = key;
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
  if (!g_console.kept.lineRest.empty()) {
    HandOutLine(std::move(g_console.kept.lineRest));
    return;
  }
  std::string line;
  if (g_console.backend == nullptr || !EditLine(line)) return;
  line.push_back('\n');
  HandOutLine(std::move(line));
}

void ShowMessageBox(const char* title, const char* text) {
  if (g_console.backend == nullptr) return;
  g_console.backend->MessageBox(title, text);
  // The box reads its own keys; if the input went away meanwhile, say so
  // now rather than at the next read.
  if (!g_console.kept.peeked) {
    KeyPress key;
    const KeyRead read = g_console.backend->ReadKey(false, key);
    if (read == KeyRead::kKey) g_console.kept.peeked = key;
    if (read == KeyRead::kInputLost) ReportInputLost();
  }
}
