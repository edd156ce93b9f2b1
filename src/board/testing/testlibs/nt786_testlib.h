// Small stand-in driver libraries for the binding's tests: each exports what
// its file says, with C linkage and default visibility.
#pragma once

#define NT786_TESTLIB extern "C" __attribute__((visibility("default")))
