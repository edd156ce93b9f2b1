// The sampling run and its report: input selection and settling, the start
// prompt, the timed acquisition, the result texts, the save prompt, the
// listing and the retry prompt.
#pragma once

#include <cstdint>

#include "scan/scan_buffer.h"
#include "settings/configuration.h"

enum class RunOutcome { kMenu, kRetry };

RunOutcome RunScanStage(Configuration& cfg, ScanBuffer& buffer, double runDuration);

// Milliseconds between two 32-bit tick readings, right across a wrap.
inline uint32_t ElapsedTicks(uint32_t before, uint32_t after) { return after - before; }
