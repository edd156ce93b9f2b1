// Any keys at line entries and key reads, on the in-memory console: the
// line handed out always fits InputBuffer with its zero byte, the cursor
// never leaves the screen, and the screen ends when the keys run out.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/testing/memory_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ScopedMemoryConsole console;
  MemoryScreen& screen = console.screen();
  // The first byte places the cursor; then 0 and 224 start a two-code key.
  MoveCursor(data[0] % 80, data[1] % 25);
  for (size_t i = 2; i < size; ++i) {
    if ((data[i] == 0 || data[i] == 224) && i + 1 < size) {
      screen.PressKey(data[i], data[i + 1]);
      ++i;
    } else {
      screen.PressKey(data[i]);
    }
  }
  int entries = 0;
  const bool returned = RunUntilScriptEnds([&] {
    for (;;) {
      if (entries++ % 3 == 2) {
        if (KeyPressed()) ReadKey();
        continue;
      }
      ReadLine();
      if (std::memchr(InputBuffer, '\0', kInputBufferSize) == nullptr) std::abort();
      if (std::strlen(InputBuffer) > 79) std::abort();
      const CursorPosition at = ReadCursorPosition();
      if (at.column < 0 || at.column >= 80 || at.row < 0 || at.row >= 25) std::abort();
    }
  });
  if (returned || screen.KeysLeft()) std::abort();  // every key is read before the end
  return 0;
}
