// The raw data block of a sampling run: pointsPerScan x scansPerRun
// zero-filled 32-bit codes, scan after scan. At most one is held; a release
// frees it exactly once and forgets it.
#pragma once

#include <cstdint>

#include "settings/configuration.h"

class ScanBuffer {
 public:
  ScanBuffer() = default;
  ~ScanBuffer() { Release(); }
  ScanBuffer(const ScanBuffer&) = delete;
  ScanBuffer& operator=(const ScanBuffer&) = delete;

  // Releases any held block, then allocates a zero-filled one. False, with
  // nothing held, when the byte count points x scans x 4 does not fit in 32
  // bits or the memory is refused.
  bool Allocate(uint32_t pointsPerScan, uint32_t scansPerRun);
  void Release();
  bool Held() const { return data_ != nullptr; }
  uint32_t* Data() const { return data_; }
  uint32_t Entries() const { return entries_; }

 private:
  uint32_t* data_ = nullptr;
  uint32_t entries_ = 0;
};

// Scans the last run completed (cfg.CompletedScans()), never
// more than the block holds.
uint32_t CompletedScans(const Configuration& cfg, const ScanBuffer& buffer);
