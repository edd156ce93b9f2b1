// A driver without DLL_WritePortUCHAR: binding it must fail on that name.
#include "nt786_testlib.h"

NT786_TESTLIB unsigned int DLL_Init(unsigned int) { return 1; }
NT786_TESTLIB unsigned int DLL_ReadPortUCHAR(unsigned int, unsigned char* value) {
  *value = 1;
  return 1;
}
