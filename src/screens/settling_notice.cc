// The message stands on the status line from column 1; its 72 characters
// are wiped with blanks when the wait is over.
#include "screens/settling_notice.h"

#include "board/converter.h"
#include "console/console.h"

void WaitSettlingTime(const Configuration& cfg) {
  MoveCursor(1, kStatusRow);
  Print("%s", "                        waiting settling time...                        ");
  WaitSettling(cfg);
  MoveCursor(1, kStatusRow);
  Print("%72s", "");
}
