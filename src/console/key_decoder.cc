// Key names to BIOS codes. Keys are told apart by their keyname() strings,
// never by codes above KEY_MAX, which differ from one terminfo entry to the
// next. Alt wins over Ctrl, Ctrl over Shift, as the console's key reader
// chooses when several are held.
#include "console/key_decoder.h"

#include <curses.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Turns a terminal key into the codes the program reads: a character with -1 as its second value,
// or a prefix of 0 or 224 with a BIOS code. DecodeKey sends a byte straight to CharacterPress and
// other codes, by name, to NamedPress, which tries special names, function keys, the kNamedKeys
// table and last the pattern in ExtendedBlockName. A modifier found in the name and one from an
// Esc prefix meet in Stronger, which compares enumerators, so Modifier must stay declared from
// weakest to strongest. Nothing is kept between calls, and press is written only when the result
// is true.
enum class Modifier { kPlain, kShift, kCtrl, kAlt };

// The cursor and editing block, with the BIOS codes of its forms.
struct BlockKey {
  std::string_view terminfoName;  // as in "kUP5"
  // The second code of a press; BlockPress supplies the prefix. An alt of 0 means the key has no
  // Alt form.
  int plain, ctrl, alt;
};
constexpr BlockKey kUp{"UP", 72, 141, 152};
constexpr BlockKey kDown{"DN", 80, 145, 160};
constexpr BlockKey kLeft{"LFT", 75, 115, 155};
constexpr BlockKey kRight{"RIT", 77, 116, 157};
constexpr BlockKey kHome{"HOM", 71, 119, 151};
constexpr BlockKey kEnd{"END", 79, 117, 159};
constexpr BlockKey kPageUp{"PRV", 73, 132, 153};
constexpr BlockKey kPageDown{"NXT", 81, 118, 161};
constexpr BlockKey kInsert{"IC", 82, 146, 162};
constexpr BlockKey kDelete{"DC", 83, 147, 163};
constexpr BlockKey kCenter{"BEG", 76, 143, 0};  // keypad 5 (Begin): no Alt form
// kCenter stays out of this list: the elements are copies, so a match here would yield an address
// other than &kCenter, and NamedPress would no longer take the key for a keypad key.
constexpr BlockKey kBlock[] = {kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete};

// The prefix tells the separate block from the keypad: Home is 224, 71 and keypad 7 is 0, 71.
// Shift changes nothing, and with Alt the prefix is 0 for both.
bool BlockPress(const BlockKey& key, Modifier modifier, bool keypad, KeyPress& press) {
  const int prefix = keypad ? 0 : 224;
  switch (modifier) {
    case Modifier::kPlain:
    case Modifier::kShift:
      press = {prefix, key.plain};
      return true;
    case Modifier::kCtrl:
      press = {prefix, key.ctrl};
      return true;
    case Modifier::kAlt:
      // After an Esc, this refusal makes CursesKeyboard::Read return the Esc alone and keep the
      // key for the next read.
      if (key.alt == 0) return false;
      press = {0, key.alt};
      return true;
  }
  return false;
}

// F1 to F10 and F11 to F12 lie in separate code ranges, hence a prefix and an offset for each.
// Ctrl+F11 is 224, 126 + 11 = 137.
bool FunctionPress(int n, Modifier modifier, KeyPress& press) {
  if (n < 1 || n > 12) return false;
  const bool low = n <= 10;
  const int prefix = low ? 0 : 224;
  int second = 0;
  switch (modifier) {
    case Modifier::kPlain:
      second = low ? 58 + n : 122 + n;
      break;  // 59..68, 133..134
    case Modifier::kShift:
      second = low ? 83 + n : 124 + n;
      break;  // 84..93, 135..136
    case Modifier::kCtrl:
      second = low ? 93 + n : 126 + n;
      break;  // 94..103, 137..138
    case Modifier::kAlt:
      second = low ? 103 + n : 128 + n;
      break;  // 104..113, 139..140
  }
  press = {prefix, second};
  return true;
}

// The xterm modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8.
Modifier FromParameter(int parameter) {
  const int bits = parameter - 1;
  // Tested strongest first, so combinations collapse to one modifier: 7 gives bits 6 (Ctrl and
  // Alt) and so Alt, 6 gives bits 5 (Ctrl and Shift) and so Ctrl.
  if (bits & (2 | 8)) return Modifier::kAlt;
  if (bits & 4) return Modifier::kCtrl;
  if (bits & 1) return Modifier::kShift;
  return Modifier::kPlain;
}

Modifier Stronger(Modifier a, Modifier b) { return a > b ? a : b; }

bool ParseNumber(std::string_view text, int& value) {
  // Four characters at most keep the value far inside an int. The end check below makes trailing
  // text fail, as in "5x".
  if (text.empty() || text.size() > 4) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// F13 and up: which F key and which modifier, by the terminal's numbering.
bool HighFunctionKey(int n, FunctionKeyLayout layout, int& base, Modifier& modifier) {
  if (n >= 1 && n <= 12) {
    base = n;
    modifier = Modifier::kPlain;
    return true;
  }
  if (layout == FunctionKeyLayout::kVt220) {
    // F11 and F12 have already returned as plain keys. F13 becomes Shift+F3, which FunctionPress
    // turns into 83 + 3 = 86.
    if (n < 13 || n > 20) return false;
    base = n - 10;
    modifier = Modifier::kShift;
    return true;
  }
  if (n < 13 || n > 63) return false;
  static constexpr Modifier kGroups[] = {Modifier::kShift, Modifier::kCtrl, Modifier::kCtrl, Modifier::kAlt,
                                         Modifier::kAlt};
  // Groups of twelve follow F12: F25 gives 24 % 12 + 1 = 1 and group 12 / 12 = 1, so Ctrl+F1. F63
  // falls in group 4, the last of kGroups, so the limit above must not outgrow the array.
  base = (n - 1) % 12 + 1;
  modifier = kGroups[(n - 13) / 12];
  return true;
}

// Alt with a character key: the BIOS code of the key's scan code (US layout).
bool AltCharacterPress(int c, KeyPress& press) {
  if (c == ' ') {  // the BIOS gives Alt+Space as the blank itself
    press = {' ', -1};
    return true;
  }
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // The code of each row's first letter; the others count up from it. Alt+x is index 1 in the
  // third row, so 44 + 1 = 45.
  static constexpr int kFirstCode[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  for (int row = 0; row < 3; ++row) {
    const size_t at = kRows[row].find(static_cast<char>(c));
    if (c != 0 && at != std::string_view::npos) {
      press = {0, kFirstCode[row] + static_cast<int>(at)};
      return true;
    }
  }
  struct Pair {
    char plain, shifted;
    int code;
  };
  // Both characters of a key share its code, so Shift makes no difference under Alt. The last
  // three entries are control bytes; Backspace may arrive as 8 or 127.
  static constexpr Pair kOthers[] = {
      {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124}, {'6', '^', 125},
      {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129}, {'-', '_', 130}, {'=', '+', 131},
      {'[', '{', 26},  {']', '}', 27},  {';', ':', 39},  {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43},
      {',', '<', 51},  {'.', '>', 52},  {'/', '?', 53},  {8, 127, 14},    {9, 9, 165},     {13, 13, 28},
  };
  for (const Pair& pair : kOthers) {
    if (c == pair.plain || c == pair.shifted) {
      press = {0, pair.code};
      return true;
    }
  }
  // Other control bytes and bytes above 127 have no Alt form here, so Esc followed by Ctrl+A is
  // read as 27 and then 1.
  return false;
}

bool CharacterPress(int c, bool alt, KeyPress& press) {
  if (alt) return AltCharacterPress(c, press);
  if (c == 127 || c == 8) {
    press = {8, -1};
  } else if (c == 0) {
    // A 0 in first position is the prefix of a two-code press, so it cannot stand alone as a
    // character.
    press = {0, 3};  // Ctrl+@
  } else {
    press = {c, -1};
  }
  return true;
}

struct NamedKey {
  std::string_view name;
  const BlockKey* key;
  Modifier modifier;
  // Selects prefix 0 instead of 224 in BlockPress.
  bool keypad;
};
// Matched by whole name. Several names may lead to one key, and a Shift already contained in the
// name is recorded so that an Esc prefix can still raise it to Alt.
constexpr NamedKey kNamedKeys[] = {
    {"KEY_UP", &kUp, Modifier::kPlain, false},
    {"KEY_DOWN", &kDown, Modifier::kPlain, false},
    {"KEY_LEFT", &kLeft, Modifier::kPlain, false},
    {"KEY_RIGHT", &kRight, Modifier::kPlain, false},
    {"KEY_HOME", &kHome, Modifier::kPlain, false},
    {"KEY_FIND", &kHome, Modifier::kPlain, false},  // vt220 and rxvt: ESC [ 1 ~
    {"KEY_END", &kEnd, Modifier::kPlain, false},
    {"KEY_SELECT", &kEnd, Modifier::kPlain, false},  // vt220 and rxvt: ESC [ 4 ~
    {"KEY_PPAGE", &kPageUp, Modifier::kPlain, false},
    {"KEY_PREVIOUS", &kPageUp, Modifier::kPlain, false},
    {"KEY_NPAGE", &kPageDown, Modifier::kPlain, false},
    {"KEY_NEXT", &kPageDown, Modifier::kPlain, false},
    {"KEY_IC", &kInsert, Modifier::kPlain, false},
    {"KEY_DC", &kDelete, Modifier::kPlain, false},
    {"KEY_SR", &kUp, Modifier::kShift, false},
    {"KEY_SF", &kDown, Modifier::kShift, false},
    {"KEY_SLEFT", &kLeft, Modifier::kShift, false},
    {"KEY_SRIGHT", &kRight, Modifier::kShift, false},
    {"KEY_SHOME", &kHome, Modifier::kShift, false},
    {"KEY_SFIND", &kHome, Modifier::kShift, false},
    {"KEY_SEND", &kEnd, Modifier::kShift, false},
    {"KEY_SPREVIOUS", &kPageUp, Modifier::kShift, false},
    {"KEY_SNEXT", &kPageDown, Modifier::kShift, false},
    {"KEY_SIC", &kInsert, Modifier::kShift, false},
    {"KEY_SDC", &kDelete, Modifier::kShift, false},
    {"KEY_A1", &kHome, Modifier::kPlain, true},
    {"KEY_A3", &kPageUp, Modifier::kPlain, true},
    {"KEY_B2", &kCenter, Modifier::kPlain, true},
    {"KEY_BEG", &kCenter, Modifier::kPlain, true},
    {"KEY_C1", &kEnd, Modifier::kPlain, true},
    {"KEY_C3", &kPageDown, Modifier::kPlain, true},
    {"ka2", &kUp, Modifier::kPlain, true},
    {"kb1", &kLeft, Modifier::kPlain, true},
    {"kb3", &kRight, Modifier::kPlain, true},
    {"kc2", &kDown, Modifier::kPlain, true},
    {"kp5", &kCenter, Modifier::kPlain, true},
    {"kpZRO", &kInsert, Modifier::kPlain, true},
    {"kpDOT", &kDelete, Modifier::kPlain, true},
};

// "kUP5", "kDC", "kFND3", "kBEG5": a block key (or keypad 5) with the xterm
// modifier parameter (none: Shift).
bool ExtendedBlockName(std::string_view name, const BlockKey*& key, Modifier& modifier) {
  if (name.size() < 3 || name[0] != 'k') return false;
  name.remove_prefix(1);
  size_t letters = 0;
  while (letters < name.size() && name[letters] >= 'A' && name[letters] <= 'Z') ++letters;
  const std::string_view base = name.substr(0, letters);
  const std::string_view digits = name.substr(letters);
  int parameter = 2;
  if (!digits.empty() && !ParseNumber(digits, parameter)) return false;
  // An alias of Home, as KEY_FIND is in the table; no BlockKey carries this name.
  if (base == "FND") {
    key = &kHome;
  } else {
    key = base == kCenter.terminfoName ? &kCenter : nullptr;
    for (const BlockKey& candidate : kBlock) {
      if (candidate.terminfoName == base) key = &candidate;
    }
    if (key == nullptr) return false;
  }
  modifier = FromParameter(parameter);
  return true;
}

bool NamedPress(std::string_view name, const TerminalKey& key, KeyPress& press) {
  const Modifier alt = key.alt ? Modifier::kAlt : Modifier::kPlain;
  if (name == "KEY_BACKSPACE") return CharacterPress(8, key.alt, press);
  if (name == "KEY_ENTER") {
    // With Alt this key has a code of its own, 166, while the byte 13 with Alt gives 28 through
    // AltCharacterPress.
    press = key.alt ? KeyPress{0, 166} : KeyPress{13, -1};
    return true;
  }
  if (name == "KEY_BTAB") {  // with Alt, Alt+Tab: Alt wins over Shift
    press = {0, key.alt ? 165 : 15};
    return true;
  }
  // The keypad's operators are their characters; with Alt they have BIOS
  // codes of their own (the PC keypad has no comma: that one is the main one).
  struct Operator {
    std::string_view name;
    char character;
    int altCode;
  };
  static constexpr Operator kOperators[] = {
      {"kpADD", '+', 78}, {"kpSUB", '-', 74}, {"kpMUL", '*', 55}, {"kpDIV", '/', 164}};
  for (const Operator& op : kOperators) {
    if (name != op.name) continue;
    press = key.alt ? KeyPress{0, op.altCode} : KeyPress{op.character, -1};
    return true;
  }
  if (name == "kpCMA") return CharacterPress(',', key.alt, press);
  // The prefix ends in "(", so a closing ")" means at least seven characters and the size - 7
  // below cannot wrap. "KEY_F()" leaves an empty number, which ParseNumber rejects.
  if (name.substr(0, 6) == "KEY_F(" && name.back() == ')') {
    int n = 0, base = 0;
    Modifier modifier = Modifier::kPlain;
    if (!ParseNumber(name.substr(6, name.size() - 7), n)) return false;
    if (!HighFunctionKey(n, key.layout, base, modifier)) return false;
    return FunctionPress(base, Stronger(modifier, alt), press);
  }
  if (name.substr(0, 2) == "xF") {
    const size_t semicolon = name.find(';');
    int n = 0, parameter = 0;
    // The npos test must come first, as the substr arithmetic relies on a real position. "xF1;5"
    // gives F1 and parameter 5, Ctrl, hence 0, 94.
    if (semicolon == std::string_view::npos || !ParseNumber(name.substr(2, semicolon - 2), n) ||
        !ParseNumber(name.substr(semicolon + 1), parameter)) {
      return false;
    }
    return FunctionPress(n, Stronger(FromParameter(parameter), alt), press);
  }
  // Keypad names such as "kpZRO" must be found here: their lower-case letter stops the scan in
  // ExtendedBlockName, which then refuses them.
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == name) {
      return BlockPress(*named.key, Stronger(named.modifier, alt), named.keypad, press);
    }
  }
  const BlockKey* block = nullptr;
  Modifier modifier = Modifier::kPlain;
  if (ExtendedBlockName(name, block, modifier)) {
    return BlockPress(*block, Stronger(modifier, alt), block == &kCenter, press);
  }
  return false;
}

}  // namespace

bool DecodeKey(const TerminalKey& key, KeyPress& press) {
  // A byte is decoded by value and its name ignored; a code from 256 up counts only through its
  // name, so a null or empty one is no key.
  if (key.code >= 0 && key.code < 256) return CharacterPress(key.code, key.alt, press);
  if (key.name == nullptr) return false;
  const std::string_view name(key.name);
  if (name.empty()) return false;
  return NamedPress(name, key, press);
}
