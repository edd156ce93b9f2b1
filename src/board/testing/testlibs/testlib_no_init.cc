// A driver whose DLL_Init is missing but whose port calls are there: the
// look-up must fail on the first name.
#include "nt786_testlib.h"

NT786_TESTLIB unsigned int DLL_ReadPortUCHAR(unsigned int, unsigned char*) { return 1; }
NT786_TESTLIB unsigned int DLL_WritePortUCHAR(unsigned int, unsigned int) { return 1; }
