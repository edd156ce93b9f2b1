// The queue between a run and its reader: scans come out in order, each once,
// numbered from 1, through any number of turns of the ring; a full queue
// gives the run no room, and a reader on another thread never sees a scan
// dropped, doubled, reordered or half written.
#include "stream/scan_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

void PublishScan(ScanQueue& queue, uint32_t value) {
  uint32_t* room = queue.NextScan();
  ASSERT_NE(room, nullptr);
  for (uint32_t p = 0; p < queue.Points(); ++p) room[p] = value * 100 + p;
  queue.Publish(0);
}

TEST(ScanQueue, HoldsAPowerOfTwoAndGivesNoRoomWhenFull) {
  ScanQueue queue(5, 3);
  EXPECT_EQ(queue.Capacity(), 8u);
  for (uint32_t s = 1; s <= 8; ++s) PublishScan(queue, s);
  EXPECT_EQ(queue.NextScan(), nullptr);
  EXPECT_EQ(queue.Available(), 8u);
  queue.Release(1);
  EXPECT_NE(queue.NextScan(), nullptr);
}

TEST(ScanQueue, ScansComeOutInOrderNumberedFromOneThroughManyTurns) {
  ScanQueue queue(4, 2);
  uint64_t next = 1;
  for (uint32_t s = 1; s <= 1000; ++s) {
    PublishScan(queue, s);
    if (s % 3 == 0) {
      while (queue.Available() > 0) {
        EXPECT_EQ(queue.FirstNumber(), next);
        EXPECT_EQ(queue.Codes(0)[0], next * 100);
        EXPECT_EQ(queue.Codes(0)[1], next * 100 + 1);
        queue.Release(1);
        ++next;
      }
    }
  }
  EXPECT_EQ(queue.Published(), 1000u);
}

TEST(ScanQueue, PopCopiesUpToMaxAndGivesTheRoomBack) {
  ScanQueue queue(8, 2);
  for (uint32_t s = 1; s <= 5; ++s) PublishScan(queue, s);
  std::vector<uint32_t> codes(3 * 2);
  uint64_t first = 0;
  EXPECT_EQ(queue.Pop(3, first, codes.data()), 3u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(codes, (std::vector<uint32_t>{100, 101, 200, 201, 300, 301}));
  EXPECT_EQ(queue.Pop(3, first, codes.data()), 2u);
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(codes[2], 500u);
  EXPECT_EQ(queue.Pop(3, first, codes.data()), 0u);
  EXPECT_EQ(first, 6u);
}

TEST(ScanQueue, TheEndAndTheReadersStopAreSeenByTheOtherSide) {
  ScanQueue queue(4, 1);
  EXPECT_FALSE(queue.Ended());
  EXPECT_FALSE(queue.ReaderStop()->load());
  queue.AskToStop();
  EXPECT_TRUE(queue.ReaderStop()->load());
  queue.MarkEnded({ScanResult::kStoppedByRequest, 7});
  EXPECT_TRUE(queue.Ended());
  EXPECT_EQ(queue.End().completed, 7u);
}

// A producer thread as fast as it can go against a reader on another: every
// scan arrives whole and once, in order, though the ring is tiny.
TEST(ScanQueue, AReaderOnAnotherThreadSeesEveryScanWholeAndInOrder) {
  constexpr uint64_t kScans = 300000;
  ScanQueue queue(8, 4);
  std::thread producer([&] {
    for (uint64_t s = 1; s <= kScans;) {
      uint32_t* room = queue.NextScan();
      if (room == nullptr) continue;
      for (uint32_t p = 0; p < 4; ++p) room[p] = static_cast<uint32_t>(s * 4 + p);
      queue.Publish(0);
      ++s;
    }
  });
  uint64_t next = 1;
  size_t wrong = 0;
  while (next <= kScans) {
    const size_t n = queue.Available();
    for (size_t i = 0; i < n; ++i, ++next) {
      const uint32_t* codes = queue.Codes(i);
      if (queue.FirstNumber() + i != next) ++wrong;
      for (uint32_t p = 0; p < 4; ++p)
        if (codes[p] != static_cast<uint32_t>(next * 4 + p)) ++wrong;
    }
    queue.Release(n);
  }
  producer.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(queue.Published(), kScans);
}

TEST(QueueScansFor, TenSecondsAtTheRateAndNeverFewerThanTheMinimum) {
  EXPECT_EQ(QueueScansFor(1000.0, 10), 10000u);
  EXPECT_EQ(QueueScansFor(3.3, 10), 33u);
  EXPECT_EQ(QueueScansFor(0.01, 10), kMinimumQueueScans);
  EXPECT_GE(ScanQueue(QueueScansFor(1000.0, 10), 32).Capacity(), 10000u);
}

}  // namespace
