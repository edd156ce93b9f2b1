// Cuts the byte stream of a client into program messages (one a line) and
// each message into its program message units, as IEEE 488.2 separates them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest message kept, not counting its "\n" (or "\r\n"). A longer one
// is discarded whole, and the server reports -363 "Input buffer overrun":
// the message never fit the input buffer, whatever it held.
inline constexpr size_t kMaxMessageBytes = 64 * 1024;

// Where the separators are. ";" ends a unit and "\n" a message, but not
// inside a quoted string or parentheses (a "(@...)" channel list), where a
// ";" is text; inside a definite-length block ("#<n><length><bytes>") a ";"
// is data, and an indefinite block ("#0...") runs to the end of the
// message. A "\n" ends the message everywhere: an unclosed string, list or
// block ends with its line.
class SeparatorScanner {
 public:
  enum class Event : uint8_t { kByte, kUnitEnd, kMessageEnd };
  Event Step(unsigned char byte);
  void Reset() { *this = SeparatorScanner(); }

 private:
  enum class State : uint8_t {
    kPlain,
    kQuoted,
    kParenthesised,
    kBlockHash,
    kBlockDigits,
    kBlockData,
    kIndefiniteBlock
  };
  State state_ = State::kPlain;
  unsigned char quote_ = 0;
  uint32_t depth_ = 0;
  uint32_t digitsLeft_ = 0;
  uint64_t bytesLeft_ = 0;
};

// Gathers the bytes of a stream, in whatever chunks they come, into one
// message at a time. Memory stays within kMaxMessageBytes + 1 bytes.
class MessageSplitter {
 public:
  // Takes bytes up to and including the end of the first message completed
  // and answers how many it took; 0 while a completed message waits for
  // NextMessage. Bytes of an unfinished message stay buffered.
  size_t Feed(std::string_view bytes);
  bool HasMessage() const { return complete_; }
  // The completed message without its terminator; empty when it overflowed.
  std::string_view Message() const { return buffer_; }
  // The completed message was longer than kMaxMessageBytes and is lost.
  bool Overflowed() const { return overflowed_; }
  // Forgets the completed message; the next one starts.
  void NextMessage();
  size_t BufferedBytes() const { return buffer_.size(); }

 private:
  SeparatorScanner scanner_;
  std::string buffer_;
  bool complete_ = false;
  bool overflowed_ = false;
};

// The units of one message, in order and without their ";". Every message
// has at least one unit, which may be empty or blank.
class UnitCursor {
 public:
  explicit UnitCursor(std::string_view message) : message_(message) {}
  bool Next(std::string_view& unit);

 private:
  std::string_view message_;
  size_t position_ = 0;
  bool done_ = false;
};
