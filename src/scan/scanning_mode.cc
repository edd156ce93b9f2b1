// Placeholder until the scanning mode lands.
#include "scan/scanning_mode.h"

#include <cstdlib>

bool ScanBuffer::Allocate(uint32_t, uint32_t) { return false; }
void ScanBuffer::Release() { std::free(data_); data_ = nullptr; entries_ = 0; }
void RunScanningMode(Configuration&, ScanBuffer&) {}
