// Reads one program message unit into its header (mnemonics, query mark,
// root colon) and its parameters as typed data elements, or a command error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scpi/scpi_errors.h"

// No command of the table is deeper or takes more parameters; a deeper
// header is undefined, and further parameters are only counted.
inline constexpr size_t kMaxMnemonics = 8;
inline constexpr size_t kMaxParameters = 4;
// IEEE 488.2's limit for mnemonics and character data.
inline constexpr size_t kMaxMnemonicLength = 12;

struct LexedHeader {
  bool common = false;    // "*IDN?": one mnemonic, after the "*"
  bool fromRoot = false;  // a leading ":"
  bool query = false;
  std::array<std::string_view, kMaxMnemonics> mnemonics{};
  size_t count = 0;  // may exceed kMaxMnemonics; only the first are kept
};

enum class ElementKind : uint8_t {
  kNumber,       // decimal (1, -5, 2.5e-3) or non-decimal (#H1F, #Q17, #B101)
  kCharacter,    // ASCii, MIN, INFinity
  kString,       // "text" or 'text'
  kBlock,        // #<n><length><bytes> or #0<bytes>
  kChannelList,  // (@...), the parentheses included
  kExpression,   // any other (...)
};

struct Element {
  ElementKind kind = ElementKind::kNumber;
  std::string_view text;  // the element as written, without blanks around it
  double number = 0.0;    // kNumber: its value (finite)
  // kNumber: the suffix after a decimal number, with or without a blank
  // between them ("10 ms", "0.001S"); empty without one.
  std::string_view suffix;
};

struct LexedUnit {
  LexedHeader header;
  std::array<Element, kMaxParameters> parameters{};
  size_t parameterCount = 0;  // may exceed kMaxParameters
  // The first fault in the parameters; the parser reports it only after
  // the header is known, since an undefined header comes first.
  ScpiError parameterError = ScpiError::kNoError;
  // A "#<digit>" block header was met among the parameters, well formed
  // or not.
  bool blockSeen = false;
};

// kNoError with lexed filled, kNoError with an empty header for a blank
// unit, or the command error of a malformed header.
ScpiError LexUnit(std::string_view unit, LexedUnit& lexed);

// White space between the parts of a unit: blank, tab, "\r", "\v", "\f".
// Every other control character (NUL among them), DEL and the bytes from
// 128 are invalid characters outside strings and blocks: binary noise on
// the line gives a command error rather than passing as a blank.
bool IsBlank(unsigned char byte);
bool IsInvalidCharacter(unsigned char byte);
bool IsLetter(unsigned char byte);
bool IsDigit(unsigned char byte);
