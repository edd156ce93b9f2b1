// A request from outside the board layer (Ctrl+C, a lost terminal) to end its
// long waits early; set from a signal handler or another thread.
#pragma once

void RequestStop();  // async-signal-safe
void ClearStopRequest();
bool StopRequested();
