// Splits what is read of a file into lines, keeping a last line without its
// newline until more comes: a recording is read in blocks, whole or as it
// grows (as tail -f does), and a line cut by kill -9 is told apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class LineBuffer {
 public:
  explicit LineBuffer(size_t blockBytes = 1 << 20);

  // Reads once from fd into the buffer, what it has up to a block: the
  // bytes read, 0 at the end of the file (for now, if it grows), -1 on an
  // error (errno says which). Lines read before are dropped first.
  long ReadFrom(int fd);
  // Appends bytes got another way (a test, a pipe read elsewhere).
  void Append(const char* data, size_t size);

  // The next complete line, without its newline; false when only a part
  // of one (or nothing) is left. The view holds until the next read.
  bool NextLine(std::string_view& line);
  // What is left after the last complete line: at the end of a file that
  // no longer grows, a line cut short.
  std::string_view Pending() const;
  // Bytes taken out as complete lines, from the first read: where a
  // reader that starts again must seek to.
  uint64_t Consumed() const { return consumed_; }

 private:
  void Compact();

  std::vector<char> data_;
  size_t begin_ = 0;  // first byte not yet given as a line
  size_t end_ = 0;    // end of the bytes read
  size_t blockBytes_;
  uint64_t consumed_ = 0;
};
