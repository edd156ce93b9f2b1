// A driver whose reads fail in different ways, and which remembers writes.
//   port 1: returns 0 but stores 77      port 2: returns 0x100 (low byte 0), stores 88
//   port 3: succeeds with 200            port 4: returns 0x1FF (low byte non-zero), 201
// Writes succeed on port 3 only (0x100 elsewhere) and are kept for the test.
#include "nt786_testlib.h"

namespace {
unsigned int lastPort = 0, lastValue = 0;
}

NT786_TESTLIB unsigned int DLL_Init(unsigned int) { return 1; }
NT786_TESTLIB unsigned int DLL_ReadPortUCHAR(unsigned int port, unsigned char* value) {
  switch (port) {
    case 1:
      *value = 77;
      return 0;
    case 2:
      *value = 88;
      return 0x100;
    case 3:
      *value = 200;
      return 1;
    case 4:
      *value = 201;
      return 0x1FF;
    default:
      return 0;
  }
}
NT786_TESTLIB unsigned int DLL_WritePortUCHAR(unsigned int port, unsigned int value) {
  lastPort = port;
  lastValue = value;
  return port == 3 ? 1 : 0x100;
}
NT786_TESTLIB unsigned int TestLastWrite() { return lastPort << 16 | lastValue; }
