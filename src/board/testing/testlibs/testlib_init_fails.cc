// A driver whose DLL_Init refuses: the result is 256, non-zero but zero in
// its low 8 bits, which is what counts. It says why.
#include "nt786_testlib.h"

namespace {
unsigned int lastLevel = 1000;
}

NT786_TESTLIB unsigned int DLL_Init(unsigned int debugLevel) {
  lastLevel = debugLevel & 0xFF;
  return 0x100;
}
NT786_TESTLIB unsigned int DLL_ReadPortUCHAR(unsigned int, unsigned char*) { return 1; }
NT786_TESTLIB unsigned int DLL_WritePortUCHAR(unsigned int, unsigned int) { return 1; }
NT786_TESTLIB const char* DLL_GetErrorText() { return "the test board is unplugged"; }
// For the test: the level DLL_Init was given.
NT786_TESTLIB unsigned int TestLastDebugLevel() { return lastLevel; }
