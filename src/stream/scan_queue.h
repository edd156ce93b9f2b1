// The one thing a streamed run's two threads share: a fixed ring of scans,
// made before the run, that the sampling thread fills and one reader
// empties in order. Single producer, single consumer: the count of scans
// published is written only by the producer, the count released only by the
// consumer, so neither side ever waits for the other or takes a lock.
//
// The producer is a sampling run (stream/scan_stream.h), for which the queue
// is its ScanStore. The consumer is one thread: the stream writer
// (stream/stream_writer.h), or any other reader, which takes the scans as
// Available / Codes / Release, or copies them out with Pop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "board/scan_acquisition.h"

class ScanQueue final : public ScanStore {
 public:
  // Room for at least `scans` scans (rounded up to a power of two) of
  // `points` codes each, allocated and touched here, so the run takes no page
  // fault for it.
  ScanQueue(size_t scans, uint32_t points);
  ScanQueue(const ScanQueue&) = delete;
  ScanQueue& operator=(const ScanQueue&) = delete;

  size_t Capacity() const { return capacity_; }
  uint32_t Points() const { return points_; }

  // --- the producer, on the sampling run's thread: no allocation, no lock,
  // no system call.
  // Room for the next scan, or nullptr while the queue is full.
  uint32_t* NextScan() override;
  // The scan NextScan gave room for is complete; the reader may take it.
  void Publish(uint64_t startMicros) override;
  // After the run: how it ended. Seen by the reader once it has seen the
  // run's last scan.
  void MarkEnded(const ScanRunEnd& end);
  // The reader's request that the run end, as a run's own stop (ScanGrid).
  const std::atomic<bool>* ReaderStop() const { return &readerStop_; }

  // --- the consumer, on one reader thread.
  // Scans published and not yet released, oldest first.
  size_t Available() const;
  // The number, from 1, of the oldest scan available.
  uint64_t FirstNumber() const { return released_.load(std::memory_order_relaxed) + 1; }
  // The points' codes of available scan i (0: the oldest); i < Available().
  const uint32_t* Codes(size_t i) const;
  // When it started, in microseconds from the run's start (ScanStore).
  uint64_t StartMicros(size_t i) const;
  // Gives the oldest count scans back to the producer.
  void Release(size_t count);
  // Copies up to max scans into codes (max x Points() entries), releases
  // them, and returns how many; firstNumber gets the number of the first.
  size_t Pop(size_t max, uint64_t& firstNumber, uint32_t* codes);
  // Asks the run to end (the reader cannot take more); it ends at its next
  // conversion or within a slice of a sleeping wait.
  void AskToStop() { readerStop_.store(true, std::memory_order_relaxed); }

  // --- either side, or a third thread that only watches (a progress line).
  uint64_t Published() const { return published_.load(std::memory_order_acquire); }
  const std::atomic<uint64_t>& PublishedCounter() const { return published_; }
  // True once MarkEnded was called; End() is then how the run ended.
  bool Ended() const { return ended_.load(std::memory_order_acquire); }
  ScanRunEnd End() const { return end_; }

 private:
  size_t Slot(uint64_t count) const { return static_cast<size_t>(count & (capacity_ - 1)); }

  size_t capacity_;
  uint32_t points_;
  std::unique_ptr<uint32_t[]> codes_;
  std::unique_ptr<uint64_t[]> starts_;
  // Each counter on a cache line of its own, so that the two sides do not
  // slow each other down through the line they would share.
  alignas(64) std::atomic<uint64_t> published_{0};
  alignas(64) std::atomic<uint64_t> released_{0};
  alignas(64) std::atomic<bool> readerStop_{false};
  std::atomic<bool> ended_{false};
  ScanRunEnd end_{ScanResult::kTimedOut, 0};
};

// How many scans a run's queue holds: `seconds` of scans at rateHz, and
// never fewer than kMinimumQueueScans.
inline constexpr size_t kMinimumQueueScans = 16;
size_t QueueScansFor(double rateHz, double seconds);
