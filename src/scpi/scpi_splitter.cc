#include "scpi/scpi_splitter.h"

namespace {

bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

SeparatorScanner::Event SeparatorScanner::Step(unsigned char byte) {
  switch (state_) {
    case State::kPlain:
      break;
    case State::kQuoted:
      // A doubled quote inside a string reads here as the string's end and
      // a new string at once, which hides the same separators.
      if (byte == quote_) state_ = State::kPlain;
      if (byte == '\n') break;
      return Event::kByte;
    case State::kParenthesised:
      if (byte == '(' && depth_ < UINT32_MAX) ++depth_;
      if (byte == ')' && --depth_ == 0) state_ = State::kPlain;
      if (byte == '\n') break;
      return Event::kByte;
    case State::kBlockHash:
      if (byte == '0') {
        state_ = State::kIndefiniteBlock;
        return Event::kByte;
      }
      if (IsDigit(byte)) {
        state_ = State::kBlockDigits;
        digitsLeft_ = byte - '0';
        bytesLeft_ = 0;
        return Event::kByte;
      }
      break;  // not a block (#H1F is a number): the byte is plain
    case State::kBlockDigits:
      if (!IsDigit(byte)) break;  // a malformed length: the parser says so
      bytesLeft_ = bytesLeft_ * 10 + (byte - '0');
      if (--digitsLeft_ == 0) state_ = bytesLeft_ == 0 ? State::kPlain : State::kBlockData;
      return Event::kByte;
    case State::kBlockData:
      // No command takes a block, so a line ends at its "\n" whatever
      // length a block header gave: a header of a gigabyte swallows the
      // rest of its line, never the lines after it.
      if (byte == '\n') break;
      if (--bytesLeft_ == 0) state_ = State::kPlain;
      return Event::kByte;
    case State::kIndefiniteBlock:
      if (byte == '\n') break;
      return Event::kByte;
  }
  state_ = State::kPlain;
  switch (byte) {
    case '\n':
      Reset();
      return Event::kMessageEnd;
    case ';':
      return Event::kUnitEnd;
    case '"':
    case '\'':
      state_ = State::kQuoted;
      quote_ = byte;
      break;
    case '(':
      state_ = State::kParenthesised;
      depth_ = 1;
      break;
    case '#':
      state_ = State::kBlockHash;
      break;
    default:
      break;
  }
  return Event::kByte;
}

size_t MessageSplitter::Feed(std::string_view bytes) {
  if (complete_) return 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (scanner_.Step(byte) == SeparatorScanner::Event::kMessageEnd) {
      if (!buffer_.empty() && buffer_.back() == '\r') buffer_.pop_back();
      if (buffer_.size() > kMaxMessageBytes) overflowed_ = true;
      if (overflowed_) buffer_.clear();
      complete_ = true;
      return i + 1;
    }
    if (overflowed_) continue;
    // One byte beyond the limit is kept for a "\r" before the "\n".
    if (buffer_.size() > kMaxMessageBytes) {
      overflowed_ = true;
      buffer_.clear();
      continue;
    }
    buffer_.push_back(static_cast<char>(byte));
  }
  return bytes.size();
}

void MessageSplitter::NextMessage() {
  buffer_.clear();
  complete_ = false;
  overflowed_ = false;
}

bool UnitCursor::Next(std::string_view& unit) {
  if (done_) return false;
  SeparatorScanner scanner;
  const size_t start = position_;
  // The scanner is fresh at each unit: the splitter's was at each message,
  // and a unit ends only where that scanner was plain again.
  for (size_t i = start; i < message_.size(); ++i) {
    if (scanner.Step(static_cast<unsigned char>(message_[i])) == SeparatorScanner::Event::kUnitEnd) {
      unit = message_.substr(start, i - start);
      position_ = i + 1;
      return true;
    }
  }
  unit = message_.substr(start);
  done_ = true;
  return true;
}
