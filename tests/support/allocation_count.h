// Counts the operator new calls a test program makes while counting is on,
// for the tests that hold a run to allocating nothing. Linking
// adc_allocation_count replaces the program's operator new and delete, so
// each such test has a binary of its own.
#pragma once

// Whose allocations count: the thread that starts counting (the run is on
// it, its helpers beside it are not), or every thread but that one (the run
// has a thread of its own).
enum class CountedThreads { kThisThread, kOtherThreads };

void StartCountingAllocations(CountedThreads counted);
// Stops counting; the allocations counted since the start.
long StopCountingAllocations();
