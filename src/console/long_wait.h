// The console during a long busy wait of the board (the board search, a
// calibration, a sampling run): Ctrl+C and the terminal going away then stop
// the wait, where at a key prompt Ctrl+C is the key 3 and a lost terminal
// is met by the next key read.
#pragma once

using StopHandler = void (*)();

// request is called when the user interrupts a long wait or its terminal
// goes away; it must be async-signal-safe (a signal handler and a watcher
// thread call it). clear is called as each long wait begins and ends, so
// that a request never outlives the wait it was meant for. Without them a
// LongWait changes nothing.
void SetLongWaitStopHandlers(StopHandler request, StopHandler clear);

// While one lives on the open terminal, a thread named "long wait" (how a
// test outside the program sees a wait under way) reads the keyboard: Ctrl+C calls the request handler, and every
// other key is kept, in the order typed, for the prompts that follow. Ctrl+C never becomes a signal, so it
// reaches only this program, never the one that started it. A SIGINT sent to the program calls the request
// handler too, and a terminal that hangs up does. The SIGINT handler comes back at its end.
class LongWait {
 public:
  LongWait();
  ~LongWait();
  LongWait(const LongWait&) = delete;
  LongWait& operator=(const LongWait&) = delete;
};

// Runs wait() inside a LongWait and hands back what it returns, so that the
// prompt that follows is outside it.
template <typename Wait>
auto DuringLongWait(Wait&& wait) {
  const LongWait longWait;
  return wait();
}
