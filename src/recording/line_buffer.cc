// One buffer, grown only for a line longer than a block: the part of a line
// left at a block's end moves to the front before the next read, so that
// memory stays one block for a file of any size.
#include "recording/line_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

LineBuffer::LineBuffer(size_t blockBytes) : blockBytes_(blockBytes == 0 ? 1 : blockBytes) {}

void LineBuffer::Compact() {
  if (begin_ == 0) return;
  std::memmove(data_.data(), data_.data() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
}

long LineBuffer::ReadFrom(int fd) {
  Compact();
  if (data_.size() < end_ + blockBytes_) data_.resize(end_ + blockBytes_);
  while (true) {
    const ssize_t got = ::read(fd, data_.data() + end_, blockBytes_);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) end_ += static_cast<size_t>(got);
    return static_cast<long>(got);
  }
}

void LineBuffer::Append(const char* data, size_t size) {
  Compact();
  if (data_.size() < end_ + size) data_.resize(end_ + size);
  std::memcpy(data_.data() + end_, data, size);
  end_ += size;
}

bool LineBuffer::NextLine(std::string_view& line) {
  if (begin_ == end_) return false;
  const char* start = data_.data() + begin_;
  const void* newline = std::memchr(start, '\n', end_ - begin_);
  if (newline == nullptr) return false;
  const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - start);
  line = std::string_view(start, length);
  begin_ += length + 1;
  consumed_ += length + 1;
  return true;
}

std::string_view LineBuffer::Pending() const { return std::string_view(data_.data() + begin_, end_ - begin_); }
