// The averaging dialog on the status line, shared by the polled mode and
// the scan set-up: + doubles, - halves, Enter or Esc takes the value.
#pragma once

#include <cstdint>

uint32_t AdjustAveraging(uint32_t averaging);
