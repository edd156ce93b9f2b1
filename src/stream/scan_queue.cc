// Publish stores the producer's count with release order after the slot's
// codes were written, and the reader loads it with acquire order before it
// reads them; Release does the same the other way, so a slot is never
// written while it is read.
#include "stream/scan_queue.h"

#include <cmath>
#include <cstring>

namespace {

size_t PowerOfTwoAtLeast(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

ScanQueue::ScanQueue(size_t scans, uint32_t points)
    : capacity_(PowerOfTwoAtLeast(scans < 1 ? 1 : scans)),
      points_(points),
      codes_(new uint32_t[capacity_ * points]()),
      starts_(new uint64_t[capacity_]()) {}

uint32_t* ScanQueue::NextScan() {
  const uint64_t published = published_.load(std::memory_order_relaxed);
  if (published - released_.load(std::memory_order_acquire) >= capacity_) return nullptr;
  return &codes_[Slot(published) * points_];
}

void ScanQueue::Publish(uint64_t startMicros) {
  starts_[Slot(published_.load(std::memory_order_relaxed))] = startMicros;
  published_.store(published_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void ScanQueue::MarkEnded(const ScanRunEnd& end) {
  end_ = end;
  ended_.store(true, std::memory_order_release);
}

size_t ScanQueue::Available() const {
  return static_cast<size_t>(published_.load(std::memory_order_acquire) -
                             released_.load(std::memory_order_relaxed));
}

const uint32_t* ScanQueue::Codes(size_t i) const {
  return &codes_[Slot(released_.load(std::memory_order_relaxed) + i) * points_];
}

uint64_t ScanQueue::StartMicros(size_t i) const {
  return starts_[Slot(released_.load(std::memory_order_relaxed) + i)];
}

void ScanQueue::Release(size_t count) {
  released_.store(released_.load(std::memory_order_relaxed) + count, std::memory_order_release);
}

size_t ScanQueue::Pop(size_t max, uint64_t& firstNumber, uint32_t* codes) {
  const size_t available = Available();
  const size_t n = available < max ? available : max;
  firstNumber = FirstNumber();
  for (size_t i = 0; i < n; ++i) std::memcpy(codes + i * points_, Codes(i), points_ * sizeof(uint32_t));
  Release(n);
  return n;
}

size_t QueueScansFor(double rateHz, double seconds) {
  const double scans = std::ceil(rateHz * seconds);
  if (!(scans > static_cast<double>(kMinimumQueueScans))) return kMinimumQueueScans;
  return scans < 1e9 ? static_cast<size_t>(scans) : static_cast<size_t>(1e9);
}
