// Placeholder until the register protocol lands: no board is ever found.
#include "board/converter.h"

uint16_t FindBoard(uint32_t) { return 0; }
uint16_t Calibrate(Configuration&) { return 0; }
uint16_t WaitReady(Configuration&, uint32_t) { return 0; }
double ReadVolts(Configuration&) { return -10.0; }
void WaitSettlingTime(Configuration&) {}
double CodeToVolts(double code, uint32_t polarity) {
  return polarity == 128 ? code * 9.536743e-6 - 5.0 : code * 4.768372e-6;
}
