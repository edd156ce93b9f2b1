// The scan buffer: a zero-filled block released once, and a byte count
// past 32 bits refused rather than wrapped to a small block.
#include "scan/scan_buffer.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanBuffer, ZeroFilledAndReleasedOnce) {
  ScanBuffer buffer;
  EXPECT_FALSE(buffer.Held());
  ASSERT_TRUE(buffer.Allocate(8, 1000));
  ASSERT_TRUE(buffer.Held());
  EXPECT_EQ(buffer.Entries(), 8000u);
  for (uint32_t i = 0; i < buffer.Entries(); ++i) ASSERT_EQ(buffer.Data()[i], 0u) << i;
  buffer.Data()[7999] = 5;
  // A new block replaces the old one and is zero-filled again.
  ASSERT_TRUE(buffer.Allocate(8, 1000));
  EXPECT_EQ(buffer.Data()[7999], 0u);
  buffer.Release();
  EXPECT_FALSE(buffer.Held());
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Entries(), 0u);
  buffer.Release();  // nothing left to free
  EXPECT_FALSE(buffer.Held());
}

TEST(ScanBuffer, ByteCountBeyond32BitsIsRefused) {
  // 32 x 2^25 x 4 = 2^32 bytes, which 32 bits do not hold.
  ScanBuffer buffer;
  ASSERT_TRUE(buffer.Allocate(1, 10));
  EXPECT_FALSE(buffer.Allocate(32, 1u << 25));
  EXPECT_FALSE(buffer.Held());                    // the old block is gone, no new one held
  EXPECT_FALSE(buffer.Allocate(2, 2147483648u));  // 2^31 entries x 2 wraps to 0 entries
  EXPECT_FALSE(buffer.Held());
}

}  // namespace
