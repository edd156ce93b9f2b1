// Placeholder until the timed acquisition lands.
#include "board/scan_acquisition.h"

uint16_t AcquireScans(Configuration& cfg, uint32_t*) {
  cfg.controlCodes[33] = 0;
  return kScanTimedOut;
}
