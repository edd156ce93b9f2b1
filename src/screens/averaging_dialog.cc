// The averaging dialog on the status line: the prompt is rewritten until a
// key arrives; + doubles, - halves, and the value is kept within 1..256.
#include "screens/averaging_dialog.h"

#include "console/console.h"
#include "console/keys.h"

namespace {

constexpr uint32_t kMostAveraging = 256;

}  // namespace

uint32_t AdjustAveraging(uint32_t averaging) {
  uint32_t value = averaging;
  for (;;) {
    while (!KeyPressed()) {
      MoveCursor(1, kStatusRow);
      Print("Press + increase, - decrease averaging, Enter to continue %-6u", value);
    }
    const int key = ReadKey();
    if (key == '+') {
      value *= 2;
      if (value == 0) value = 1;
    } else if (key == '-') {
      value /= 2;
    }
    if (value == 0) value = kMostAveraging;
    if (value > kMostAveraging) value = 1;
    // Esc keeps the value shown, as Enter does. With the input gone no key
    // will ever end the dialog, so it ends here too.
    if (key == kEnterKey || IsLeaveKey(key)) return value;
  }
}
