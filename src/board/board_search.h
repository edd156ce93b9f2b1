// The board looked for at several base addresses in one detection window,
// so that a search of all eleven takes the 10 seconds of one (probe --all).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "board/converter.h"

// At each of bases, the handshake FindBoard makes there, in the same order:
// first the hold and release at every address in turn; then one 10-second
// window that reads the status of every address still searched in turn, an
// address leaving it at its first ready status; then, as FindBoard after its
// window, the status read and the checks at every address searched in the
// window, ready in it or not, so that a board that turns ready as the window
// closes is found here as FindBoard finds it. found[i] is kFound when the
// board answers at bases[i]. A stop request ends the search at once: every
// address not yet decided is then kNotFound, as a stopped FindBoard says.
std::vector<Detection> FindBoards(std::span<const uint32_t> bases);
