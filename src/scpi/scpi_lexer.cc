/*
 * Splits one program message unit into a header and typed data elements in a single forward pass,
 * without copying text. LexUnit makes one Reader, and the Read functions share it: they start at
 * the byte that selected them and, on success, leave position just past what they took. A header
 * fault is returned at once, while a parameter fault is stored in parameterError, so the caller
 * can still look the header up. The views in the result point into the caller's text, which must
 * outlive the LexedUnit.
 */
#include "scpi/scpi_lexer.h"

#include <charconv>
#include <system_error>

bool IsBlank(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\v' || byte == '\f';
}
// A newline is not among the blanks, so it counts as invalid here.
bool IsInvalidCharacter(unsigned char byte) { return (byte < 0x20 && !IsBlank(byte)) || byte >= 0x7f; }
bool IsLetter(unsigned char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }
bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

namespace {

// The unit being read and the place reached.
struct Reader {
  std::string_view text;
  size_t position = 0;

  bool AtEnd() const { return position >= text.size(); }
  // Gives 0 past the end, which is no letter, digit or punctuation, so loops such as SkipDigits
  // stop there without a test of their own. A real NUL byte looks the same; AtEnd tells the two
  // apart.
  unsigned char Peek(size_t ahead = 0) const {
    return position + ahead < text.size() ? static_cast<unsigned char>(text[position + ahead]) : 0;
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) ++position;
  }
  // True where an element may end: the unit's end, a blank or a comma.
  bool AtElementEnd() const { return AtEnd() || IsBlank(Peek()) || Peek() == ','; }
  // The fault of an unexpected byte: an invalid character, or otherwise.
  ScpiError Unexpected(ScpiError otherwise) const {
    // Without the AtEnd test a unit that stops short would be reported as an invalid character,
    // because the 0 from Peek counts as a control character.
    return !AtEnd() && IsInvalidCharacter(Peek()) ? ScpiError::kInvalidCharacter : otherwise;
  }
};

bool IsWordCharacter(unsigned char byte) { return IsLetter(byte) || IsDigit(byte) || byte == '_'; }

// The first byte must be a letter; digits and "_" may follow. On failure word and position stay as
// they were.
ScpiError ReadWord(Reader& in, std::string_view& word) {
  if (!IsLetter(in.Peek())) return in.Unexpected(ScpiError::kSyntaxError);
  const size_t start = in.position;
  while (!in.AtEnd() && IsWordCharacter(in.Peek())) ++in.position;
  word = in.text.substr(start, in.position - start);
  return ScpiError::kNoError;
}

ScpiError ReadMnemonic(Reader& in, LexedHeader& header) {
  std::string_view mnemonic;
  const ScpiError error = ReadWord(in, mnemonic);
  if (error != ScpiError::kNoError) return error;
  if (mnemonic.size() > kMaxMnemonicLength) return ScpiError::kProgramMnemonicTooLong;
  // The count goes on rising past the array, so the parser can tell a header that is too deep from
  // one that fits.
  if (header.count < kMaxMnemonics) header.mnemonics[header.count] = mnemonic;
  ++header.count;
  return ScpiError::kNoError;
}

// A common header takes one mnemonic, so "*IDN:X" stops at the colon with kHeaderSeparatorError. A
// tree header goes on for as long as colons follow, and a trailing one, as in "AVER:", fails in
// ReadMnemonic because no letter comes next.
ScpiError ReadHeader(Reader& in, LexedHeader& header) {
  if (in.Peek() == '*') {
    header.common = true;
    ++in.position;
    const ScpiError error = ReadMnemonic(in, header);
    if (error != ScpiError::kNoError) return error;
  } else {
    if (in.Peek() == ':') {
      header.fromRoot = true;
      ++in.position;
    }
    for (;;) {
      const ScpiError error = ReadMnemonic(in, header);
      if (error != ScpiError::kNoError) return error;
      if (in.Peek() != ':') break;
      ++in.position;
    }
  }
  if (in.Peek() == '?') {
    header.query = true;
    ++in.position;
  }
  if (in.AtEnd() || IsBlank(in.Peek())) return ScpiError::kNoError;
  return in.Unexpected(ScpiError::kHeaderSeparatorError);
}

// What may follow a decimal number: the element's end, or a suffix of
// letters, right after it or after blanks, then the element's end.
ScpiError NumberEnd(Reader& in, Element& element) {
  // Looks ahead with its own index, so blanks that lead to no suffix stay unread. In "4 5"
  // position remains at the blank, the number ends well, and ReadParameters then meets the 5 and
  // reports kInvalidSeparator.
  size_t at = in.position;
  while (at < in.text.size() && IsBlank(static_cast<unsigned char>(in.text[at]))) ++at;
  if (at < in.text.size() && IsLetter(static_cast<unsigned char>(in.text[at]))) {
    const size_t start = at;
    while (at < in.text.size() && IsLetter(static_cast<unsigned char>(in.text[at]))) ++at;
    const size_t end = at;
    in.position = at;
    // Letters must run up to the element's end: "4V2" is an invalid suffix, not the suffix "V".
    if (!in.AtElementEnd()) return in.Unexpected(ScpiError::kInvalidSuffix);
    element.suffix = in.text.substr(start, end - start);
    return ScpiError::kNoError;
  }
  if (in.AtElementEnd()) return ScpiError::kNoError;
  return in.Unexpected(ScpiError::kInvalidCharacterInNumber);
}

size_t SkipDigits(Reader& in) {
  const size_t start = in.position;
  while (IsDigit(in.Peek())) ++in.position;
  return in.position - start;
}

ScpiError ReadDecimal(Reader& in, Element& element) {
  const size_t start = in.position;
  if (in.Peek() == '+' || in.Peek() == '-') ++in.position;
  // Digits on both sides of the point are counted together, so "16." and ".5" pass while "." and
  // "-" have none and fail.
  size_t digits = SkipDigits(in);
  if (in.Peek() == '.') {
    ++in.position;
    digits += SkipDigits(in);
  }
  if (digits == 0) return ScpiError::kInvalidCharacterInNumber;
  // An "e" right after the digits starts an exponent and is not tried as a suffix, so "1e" is a
  // malformed number.
  if (in.Peek() == 'e' || in.Peek() == 'E') {
    ++in.position;
    if (in.Peek() == '+' || in.Peek() == '-') ++in.position;
    if (SkipDigits(in) == 0) return ScpiError::kInvalidCharacterInNumber;
  }
  // Taken before NumberEnd moves position past a suffix, so text holds the number alone.
  element.text = in.text.substr(start, in.position - start);
  const ScpiError end = NumberEnd(in, element);
  if (end != ScpiError::kNoError) return end;
  // from_chars takes no "+".
  const std::string_view digitsText = element.text[0] == '+' ? element.text.substr(1) : element.text;
  const auto [last, fault] =
      std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), element.number);
  if (fault == std::errc::result_out_of_range) return ScpiError::kDataOutOfRange;
  if (fault != std::errc() || last != digitsText.data() + digitsText.size())
    return ScpiError::kInvalidCharacterInNumber;
  return ScpiError::kNoError;
}

// #H, #Q, #B integers. No parameter exceeds 2^32, so the value stops
// growing at 2^53, where doubles still count exactly.
ScpiError ReadNonDecimal(Reader& in, Element& element, unsigned radix) {
  const size_t start = in.position;
  // Steps over "#" and the radix letter, which ReadHash has seen.
  in.position += 2;
  uint64_t value = 0;
  size_t digits = 0;
  for (;; ++in.position, ++digits) {
    const unsigned char byte = in.Peek();
    // 16 stands for "not a digit", as no radix is larger. A digit too big for the radix also ends
    // the loop: in "#Q19" the 9 is left over and fails the end test below.
    unsigned digit = 16;
    if (IsDigit(byte)) digit = byte - '0';
    if (byte >= 'A' && byte <= 'F') digit = byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f') digit = byte - 'a' + 10;
    if (digit >= radix) break;
    // Below 2^53, one more step gives less than 2^57, so 64 bits cannot overflow. Later digits are
    // still read and counted, just not added.
    if (value < (uint64_t{1} << 53)) value = value * radix + digit;
  }
  if (digits == 0 || !in.AtElementEnd()) return in.Unexpected(ScpiError::kInvalidCharacterInNumber);
  element.text = in.text.substr(start, in.position - start);
  element.number = static_cast<double>(value);
  return ScpiError::kNoError;
}

ScpiError ReadBlock(Reader& in, Element& element) {
  const size_t start = in.position;
  // ReadHash has checked that this byte is a digit, so the result is 0 to 9.
  const unsigned lengthDigits = in.Peek(1) - '0';
  in.position += 2;
  if (lengthDigits == 0) {
    in.position = in.text.size();  // an indefinite block runs to the message's end
  } else {
    // Nine length digits at most give 999999999, which fits easily. In "#15abcde" the 1 announces
    // one length digit, the 5 is the length, and "abcde" is the data.
    uint64_t length = 0;
    for (unsigned i = 0; i < lengthDigits; ++i, ++in.position) {
      if (!IsDigit(in.Peek())) return ScpiError::kInvalidBlockData;
      length = length * 10 + (in.Peek() - '0');
    }
    // Compares with the bytes left rather than adding to position. The data is then skipped
    // unread, so commas, quotes and control bytes in it have no effect.
    if (length > in.text.size() - in.position) return ScpiError::kInvalidBlockData;
    in.position += length;
  }
  element.text = in.text.substr(start, in.position - start);
  return in.AtElementEnd() ? ScpiError::kNoError : in.Unexpected(ScpiError::kInvalidSeparator);
}

ScpiError ReadHash(Reader& in, Element& element, bool& blockSeen) {
  element.kind = ElementKind::kNumber;
  switch (in.Peek(1)) {
    case 'H':
    case 'h':
      return ReadNonDecimal(in, element, 16);
    case 'Q':
    case 'q':
      return ReadNonDecimal(in, element, 8);
    case 'B':
    case 'b':
      return ReadNonDecimal(in, element, 2);
    default:
      break;
  }
  if (!IsDigit(in.Peek(1))) return ScpiError::kSyntaxError;
  element.kind = ElementKind::kBlock;
  // Set before the block is read, so a bad length still leaves it true and the parser can refuse
  // the block as such.
  blockSeen = true;
  return ReadBlock(in, element);
}

ScpiError ReadCharacterData(Reader& in, Element& element) {
  element.kind = ElementKind::kCharacter;
  const ScpiError error = ReadWord(in, element.text);
  if (error != ScpiError::kNoError) return error;
  if (element.text.size() > kMaxMnemonicLength) return ScpiError::kCharacterDataTooLong;
  return in.AtElementEnd() ? ScpiError::kNoError : in.Unexpected(ScpiError::kInvalidCharacterData);
}

ScpiError ReadString(Reader& in, Element& element) {
  element.kind = ElementKind::kString;
  const size_t start = in.position;
  const unsigned char quote = in.Peek();
  ++in.position;
  for (;;) {
    if (in.AtEnd()) return ScpiError::kInvalidStringData;
    const unsigned char byte = in.Peek();
    ++in.position;
    if (byte != quote) continue;
    // In 'a''b' the second quote is followed by another, so both are passed and the string ends at
    // the last one. The text keeps the outer quotes and the doubled pair as written.
    if (in.Peek() != quote) break;
    ++in.position;  // a doubled quote stands for one
  }
  element.text = in.text.substr(start, in.position - start);
  return in.AtElementEnd() ? ScpiError::kNoError : in.Unexpected(ScpiError::kInvalidStringData);
}

ScpiError ReadExpression(Reader& in, Element& element) {
  const size_t start = in.position;
  element.kind = in.Peek(1) == '@' ? ElementKind::kChannelList : ElementKind::kExpression;
  // The caller has seen "(", so the first pass makes depth 1. The loop ends as soon as depth is
  // back to 0, so the subtraction cannot wrap, and nested parentheses stay in one element.
  size_t depth = 0;
  do {
    if (in.AtEnd()) return ScpiError::kInvalidExpression;
    if (in.Peek() == '(') ++depth;
    if (in.Peek() == ')') --depth;
    ++in.position;
  } while (depth > 0);
  element.text = in.text.substr(start, in.position - start);
  return in.AtElementEnd() ? ScpiError::kNoError : in.Unexpected(ScpiError::kInvalidExpression);
}

ScpiError ReadElement(Reader& in, Element& element, bool& blockSeen) {
  const unsigned char first = in.Peek();
  if (IsDigit(first) || first == '+' || first == '-' || first == '.') {
    element.kind = ElementKind::kNumber;
    return ReadDecimal(in, element);
  }
  if (first == '#') return ReadHash(in, element, blockSeen);
  if (IsLetter(first)) return ReadCharacterData(in, element);
  if (first == '"' || first == '\'') return ReadString(in, element);
  if (first == '(') return ReadExpression(in, element);
  // A comma lands here too, so an empty parameter as in ",4" is a syntax error.
  return in.Unexpected(ScpiError::kSyntaxError);
}

ScpiError ReadParameters(Reader& in, LexedUnit& lexed) {
  for (;;) {
    Element element;
    if (in.AtEnd()) return ScpiError::kSyntaxError;  // nothing after a comma
    const ScpiError error = ReadElement(in, element, lexed.blockSeen);
    if (error != ScpiError::kNoError) return error;
    // Elements beyond the array are dropped but still read, so their faults are found and the
    // count is right.
    if (lexed.parameterCount < kMaxParameters) lexed.parameters[lexed.parameterCount] = element;
    ++lexed.parameterCount;
    in.SkipBlanks();
    if (in.AtEnd()) return ScpiError::kNoError;
    if (in.Peek() != ',') return in.Unexpected(ScpiError::kInvalidSeparator);
    ++in.position;
    in.SkipBlanks();
  }
}

}  // namespace

ScpiError LexUnit(std::string_view unit, LexedUnit& lexed) {
  // Clears what an earlier call left, so one object can be used again.
  lexed = LexedUnit();
  Reader in{unit};
  in.SkipBlanks();
  if (in.AtEnd()) return ScpiError::kNoError;
  const ScpiError error = ReadHeader(in, lexed.header);
  if (error != ScpiError::kNoError) return error;
  in.SkipBlanks();
  if (!in.AtEnd()) lexed.parameterError = ReadParameters(in, lexed);
  return ScpiError::kNoError;
}
