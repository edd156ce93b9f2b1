// WriteFully's failures keep the failed write's own error, so that the
// message made from it names the cause: a full disk is not a reader gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/file_replace.h"

namespace {

TEST(WriteFully, AFullDeviceFailsWithNoSpace) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  const std::string text(10000, 'x');
  errno = 0;
  EXPECT_FALSE(WriteFully(fd, text.data(), text.size()));
  EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
  ::close(fd);
}

// The reader gone: EPIPE, with no SIGPIPE left pending or delivered.
TEST(WriteFully, APipeWithoutItsReaderFailsWithBrokenPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  errno = 0;
  EXPECT_FALSE(WriteFully(fds[1], "abc", 3));
  EXPECT_EQ(errno, EPIPE) << std::strerror(errno);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  ::close(fds[1]);
}

}  // namespace
