// A driver with DLL_Init alone: the look-up must stop at DLL_ReadPortUCHAR,
// the second name, not report the third.
#include "nt786_testlib.h"

NT786_TESTLIB unsigned int DLL_Init(unsigned int) { return 1; }
