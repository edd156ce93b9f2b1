/*
 * Turns the text of a channel list into codes in the order written. ParseChannelList strips the
 * brackets and moves one ListReader through the rest, with ReadCode taking each number. A code out
 * of range is only noted until the end, so a syntax error anywhere in the list wins. After a
 * syntax error the list may hold codes already read; it counts only with kNoError.
 */
#include "scpi/scpi_channel_list.h"

#include "scpi/scpi_lexer.h"

namespace {

struct ListReader {
  std::string_view text;
  size_t position = 0;

  bool AtEnd() const { return position >= text.size(); }
  // The '\0' at the end is no digit, colon or comma, so callers need no end check before
  // comparing.
  char Peek() const { return AtEnd() ? '\0' : text[position]; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(static_cast<unsigned char>(Peek()))) ++position;
  }
};

// A code's digits; values beyond any code stop growing, to stay in range.
ScpiError ReadCode(ListReader& in, uint32_t& code) {
  in.SkipBlanks();
  if (!IsDigit(static_cast<unsigned char>(in.Peek()))) return ScpiError::kInvalidExpression;
  code = 0;
  while (IsDigit(static_cast<unsigned char>(in.Peek()))) {
    // 999 goes 9, 99 and stays there: still above 31, while the remaining digits are consumed.
    if (code <= kMaxChannelCode) code = code * 10 + (in.Peek() - '0');
    ++in.position;
  }
  in.SkipBlanks();
  return ScpiError::kNoError;
}

}  // namespace

ScpiError ParseChannelList(std::string_view text, ChannelList& list) {
  list = ChannelList();
  if (text.size() < 3 || text.substr(0, 2) != "(@" || text.back() != ')') return ScpiError::kInvalidExpression;
  ListReader in{text.substr(2, text.size() - 3)};
  in.SkipBlanks();
  if (in.AtEnd()) return ScpiError::kNoError;
  // Syntax first, for the whole list; ranges after.
  bool outOfRange = false;
  for (;;) {
    uint32_t first = 0;
    ScpiError error = ReadCode(in, first);
    if (error != ScpiError::kNoError) return error;
    uint32_t last = first;
    if (in.Peek() == ':') {
      ++in.position;
      error = ReadCode(in, last);
      if (error != ScpiError::kNoError) return error;
    }
    if (first > kMaxChannelCode || last > kMaxChannelCode) {
      outOfRange = true;
    } else {
      const int step = last >= first ? 1 : -1;
      for (int code = static_cast<int>(first);; code += step) {
        // Checked before storing, as a 33rd code would fall outside the array; "(@0:31,0)" ends
        // here.
        if (list.count == kMaxChannels) {
          outOfRange = true;
          break;
        }
        list.codes[list.count++] = static_cast<uint8_t>(code);
        // Tested after storing, so the last code is included and 3:0 stops before reaching -1.
        if (code == static_cast<int>(last)) break;
      }
    }
    if (in.AtEnd()) break;
    if (in.Peek() != ',') return ScpiError::kInvalidExpression;
    ++in.position;
  }
  if (outOfRange) {
    list = ChannelList();
    return ScpiError::kDataOutOfRange;
  }
  return ScpiError::kNoError;
}
