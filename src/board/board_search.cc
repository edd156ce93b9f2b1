// The handshake of FindBoard, step for step, spread over many addresses: at
// any one address the reads and writes come in the order FindBoard makes
// them, and only the spin on the status, the part that waits, is shared. A
// board's window thus starts after its own release, as FindBoard's does, and
// lasts at least as long.
#include "board/board_search.h"

#include "board/clock.h"
#include "board/converter.h"
#include "board/driver_binding.h"
#include "board/stop_request.h"

namespace {

constexpr uint64_t kDetectionMs = 10000;  // FindBoard's window

enum class Search { kNoBoard, kWaiting, kReady };

bool IsBusy(uint16_t status) { return status >= kStatusBusy; }

// Control byte 128, hold 1, the status, hold 0: kWaiting when the status was
// busy while held, as a board's is.
Search HoldAndRelease(uint32_t base) {
  WritePortByte(base + kControlPort, 128);
  WritePortByte(base + kHoldPort, 1);
  const bool busy = IsBusy(ReadPortByte(base + kStatusPort));
  WritePortByte(base + kHoldPort, 0);
  return busy ? Search::kWaiting : Search::kNoBoard;
}

// After the window, at every address that was still searched in it, as
// FindBoard makes it after its own: ready now (a board that turned ready
// as the window closed among them), and ready again after a second release.
Detection ConfirmReady(uint32_t base) {
  if (IsBusy(ReadPortByte(base + kStatusPort))) return Detection::kNotFound;
  WritePortByte(base + kHoldPort, 0);
  return IsBusy(ReadPortByte(base + kStatusPort)) ? Detection::kNotFound : Detection::kFound;
}

}  // namespace

std::vector<Detection> FindBoards(std::span<const uint32_t> bases) {
  std::vector<Search> search(bases.size());
  std::vector<Detection> found(bases.size(), Detection::kNotFound);
  size_t waiting = 0;
  for (size_t i = 0; i < bases.size(); ++i) {
    search[i] = HoldAndRelease(bases[i]);
    if (search[i] == Search::kWaiting) ++waiting;
  }

  // The clock is read before every status read, as in FindBoard, so that no
  // address is read after the window has closed.
  const uint64_t deadline = TickCount() + kDetectionMs;
  while (waiting > 0) {
    bool open = true;
    for (size_t i = 0; i < bases.size() && waiting > 0; ++i) {
      if (search[i] != Search::kWaiting) continue;
      if (TickCount() >= deadline) {
        open = false;
        break;
      }
      // A stopped search found nothing; every hold was released before it.
      if (StopRequested()) return found;
      if (!IsBusy(ReadPortByte(bases[i] + kStatusPort))) {
        search[i] = Search::kReady;
        --waiting;
      }
    }
    if (!open) break;
  }

  for (size_t i = 0; i < bases.size(); ++i)
    if (search[i] != Search::kNoBoard) found[i] = ConfirmReady(bases[i]);
  return found;
}
