// The block comes from calloc, so every entry starts at zero and a run that
// stops early leaves the rest of the block as zeros.
#include "scan/scan_buffer.h"

#include <cstdlib>

#include "board/model786.h"
#include "measure/scan_limits.h"

bool ScanBuffer::Allocate(uint32_t pointsPerScan, uint32_t scansPerRun) {
  Release();
  // The byte count is a 32-bit figure on screen and in the settings; a
  // request beyond it is refused rather than allocated with a wrapped size.
  if (!ScanBufferBytesFit(pointsPerScan, scansPerRun)) return false;
  const uint32_t entries = pointsPerScan * scansPerRun;
  if (entries == 0) return false;
  auto* block = static_cast<uint32_t*>(std::calloc(entries, sizeof(uint32_t)));
  if (block == nullptr) return false;
  data_ = block;
  entries_ = entries;
  return true;
}

void ScanBuffer::Release() {
  std::free(data_);
  data_ = nullptr;
  entries_ = 0;
}

uint32_t CompletedScans(const Configuration& cfg, const ScanBuffer& buffer) {
  const uint32_t points = cfg.pointsPerScan == 0 ? 1 : cfg.pointsPerScan;
  const uint32_t held = buffer.Entries() / points;
  const uint32_t completed = cfg.CompletedScans();
  return completed < held ? completed : held;
}
