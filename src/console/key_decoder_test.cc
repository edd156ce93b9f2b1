// Keys from the byte sequences real terminals send, through ncurses with
// each terminal's own terminfo entry, to the program's codes.
#include "console/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/testing/pipe_terminal.h"

namespace {

// Checks the decoding of keys from raw bytes to the program's codes. Tables pair byte sequences
// with expected codes, and the tests run them through a PipeTerminal opened for a terminal type,
// once as terminal input and once as bytes handed back to the keyboard. Sequences follow one
// another on the same terminal, so each must be read completely before the next is sent. The last
// two tests cover the end of input through the keyboard's Read and, by calling DecodeKey directly,
// reports that are no key.
struct Sequence {
  // Used only as a label in the failure message.
  const char* key;
  // A std::string and not a char pointer, because Ctrl+@ is a single zero byte, which would end a
  // C string.
  std::string bytes;
  // The codes of all keys in the sequence, in one row: a character adds one number, a key with a
  // prefix adds two. "\033OA5" would be 224, 72, '5'. An empty list expects no key at all, as for
  // Alt+keypad 5.
  std::vector<int> codes;
};

// What xterm sends in the application modes the program switches on, and
// what tmux passes to a program whose TERM is tmux-256color: the same keys,
// but Home and End as ESC [ 1 ~ and ESC [ 4 ~. Neither the tmux nor the
// screen entry knows the keypad's sequences: they come from our bindings.
const std::vector<Sequence> kXtermFamily = {
    {"Up", "\033OA", {224, 72}},
    {"Down", "\033OB", {224, 80}},
    {"Right", "\033OC", {224, 77}},
    {"Left", "\033OD", {224, 75}},
    {"Up, normal mode", "\033[A", {224, 72}},
    {"PgUp", "\033[5~", {224, 73}},
    {"PgDn", "\033[6~", {224, 81}},
    {"Insert", "\033[2~", {224, 82}},
    {"Delete", "\033[3~", {224, 83}},
    {"F1", "\033OP", {0, 59}},
    {"F4", "\033OS", {0, 62}},
    {"F5", "\033[15~", {0, 63}},
    {"F10", "\033[21~", {0, 68}},
    {"F11", "\033[23~", {224, 133}},
    {"F12", "\033[24~", {224, 134}},
    {"Shift+F1", "\033[1;2P", {0, 84}},
    {"Shift+F10", "\033[21;2~", {0, 93}},
    {"Shift+F11", "\033[23;2~", {224, 135}},
    {"Shift+F12", "\033[24;2~", {224, 136}},
    {"Ctrl+F1", "\033[1;5P", {0, 94}},
    {"Ctrl+F10", "\033[21;5~", {0, 103}},
    {"Ctrl+F11", "\033[23;5~", {224, 137}},
    {"Ctrl+F12", "\033[24;5~", {224, 138}},
    {"Ctrl+Shift+F2", "\033[1;6Q", {0, 95}},
    {"Alt+F1", "\033[1;3P", {0, 104}},
    {"Alt+F10", "\033[21;3~", {0, 113}},
    {"Alt+F11", "\033[23;3~", {224, 139}},
    {"Alt+F12", "\033[24;3~", {224, 140}},
    {"Shift+Up", "\033[1;2A", {224, 72}},
    {"Shift+Home", "\033[1;2H", {224, 71}},
    {"Shift+Delete", "\033[3;2~", {224, 83}},
    {"Shift+PgDn", "\033[6;2~", {224, 81}},
    {"Ctrl+Up", "\033[1;5A", {224, 141}},
    {"Ctrl+Down", "\033[1;5B", {224, 145}},
    {"Ctrl+Left", "\033[1;5D", {224, 115}},
    {"Ctrl+Right", "\033[1;5C", {224, 116}},
    {"Ctrl+Home", "\033[1;5H", {224, 119}},
    {"Ctrl+End", "\033[1;5F", {224, 117}},
    {"Ctrl+PgUp", "\033[5;5~", {224, 132}},
    {"Ctrl+PgDn", "\033[6;5~", {224, 118}},
    {"Ctrl+Insert", "\033[2;5~", {224, 146}},
    {"Ctrl+Delete", "\033[3;5~", {224, 147}},
    {"Ctrl+Shift+Right", "\033[1;6C", {224, 116}},
    {"Alt+Up", "\033[1;3A", {0, 152}},
    {"Alt+Down", "\033[1;3B", {0, 160}},
    {"Alt+Left", "\033[1;3D", {0, 155}},
    {"Alt+Right", "\033[1;3C", {0, 157}},
    {"Alt+Home", "\033[1;3H", {0, 151}},
    {"Alt+End", "\033[1;3F", {0, 159}},
    {"Alt+PgUp", "\033[5;3~", {0, 153}},
    {"Alt+PgDn", "\033[6;3~", {0, 161}},
    {"Alt+Insert", "\033[2;3~", {0, 162}},
    {"Alt+Delete", "\033[3;3~", {0, 163}},
    {"Ctrl+Alt+Up", "\033[1;7A", {0, 152}},
    {"Alt+Up, Esc-prefixed", "\033\033OA", {0, 152}},
    {"Shift+Tab", "\033[Z", {0, 15}},
    {"Alt+Shift+Tab", "\033\033[Z", {0, 165}},
    {"Backspace 127", "\x7f", {8}},
    {"Backspace 8", "\x08", {8}},
    {"Enter", "\r", {13}},
    {"Tab", "\t", {9}},
    {"Ctrl+C", "\x03", {3}},
    {"Ctrl+@", std::string(1, '\0'), {0, 3}},
    {"letters", "aZ5", {'a', 'Z', '5'}},
    {"Esc", "\033", {27}},
    {"Esc twice", "\033\033", {27, 27}},
    {"Alt+x", "\033x", {0, 45}},
    {"Alt+Shift+Q", "\033Q", {0, 16}},
    {"Alt+M", "\033m", {0, 50}},
    {"Alt+1", "\0331", {0, 120}},
    {"Alt+0", "\0330", {0, 129}},
    {"Alt+=", "\033=", {0, 131}},
    {"Alt+Backspace", "\033\x7f", {0, 14}},
    {"Alt+Enter", "\033\r", {0, 28}},
    {"Esc then Ctrl+A", "\033\x01", {27, 1}},
    {"Alt+Space", "\033 ", {' '}},
    // The keypad in application mode, as xterm and tmux send it: the PC
    // keypad with NumLock off, its operators as their characters.
    {"keypad 7", "\033Ow", {0, 71}},
    {"keypad 8", "\033Ox", {0, 72}},
    {"keypad 3", "\033Os", {0, 81}},
    {"keypad 5", "\033Ou", {0, 76}},
    {"keypad 0", "\033Op", {0, 82}},
    {"keypad .", "\033On", {0, 83}},
    {"keypad 5 as Begin", "\033OE", {0, 76}},
    {"Ctrl+keypad 5", "\033[1;5E", {0, 143}},
    {"Alt+keypad 5", "\033[1;3E", {}},
    {"keypad Enter", "\033OM", {13}},
    {"keypad +", "\033Ok", {'+'}},
    {"keypad /", "\033Oo", {'/'}},
    {"Alt+keypad Enter", "\033\033OM", {0, 166}},
    {"Alt+keypad +", "\033\033Ok", {0, 78}},
    {"Alt+keypad -", "\033\033Om", {0, 74}},
    {"Alt+keypad *", "\033\033Oj", {0, 55}},
    {"Alt+keypad /", "\033\033Oo", {0, 164}},
    {"keys in a row", "\033OA5\033[1;5D\r", {224, 72, '5', 224, 115, 13}},
};

struct TermCase {
  // The terminal type handed to PipeTerminal, which selects the terminfo entry.
  const char* term;
  std::vector<Sequence> extra;  // the terminal's own sequences
};

const TermCase kTerms[] = {
    {"xterm-256color",
     {{"Home", "\033OH", {224, 71}},
      {"End", "\033OF", {224, 79}},
      // an xterm TERM inside tmux gets these for Home and End
      {"Home in tmux", "\033[1~", {224, 71}},
      {"End in tmux", "\033[4~", {224, 79}}}},
    {"tmux-256color", {{"Home", "\033[1~", {224, 71}}, {"End", "\033[4~", {224, 79}}}},
    // TERM=screen knows no modified keys at all: they come from our own bindings.
    {"screen", {{"Home", "\033[1~", {224, 71}}, {"End", "\033[4~", {224, 79}}}},
};

TEST(KeyDecoding, ByteSequencesOfRealTerminals) {
  for (const TermCase& term : kTerms) {
    PipeTerminal terminal(term.term);
    // An ASSERT leaves the whole test, so a terminal that cannot be set up also keeps the ones
    // after it from being tried.
    ASSERT_TRUE(terminal.ok()) << term.term;
    std::vector<Sequence> all = kXtermFamily;
    // The terminal's own sequences run last, on a terminal that has already read the shared ones.
    all.insert(all.end(), term.extra.begin(), term.extra.end());
    for (const Sequence& sequence : all) {
      ASSERT_TRUE(terminal.Send(sequence.bytes));
      // EXPECT lets the remaining sequences run after a mismatch, and the message names the
      // terminal and the key, since the line is the same for all of them. Bytes left over from a
      // failed sequence could also upset the ones after it.
      EXPECT_EQ(terminal.Codes(), sequence.codes) << term.term << ": " << sequence.key;
    }
  }
}

// Bytes a long wait read from the terminal are handed back to the keyboard:
// every sequence decodes from them as from the terminal itself, and they
// come before what the terminal sends after them.
TEST(KeyDecoding, BytesTypedAheadDecodeAsFromTheTerminal) {
  // The same tables and expected codes as in the test above; only the way the bytes reach the
  // keyboard differs.
  for (const TermCase& term : kTerms) {
    PipeTerminal terminal(term.term);
    ASSERT_TRUE(terminal.ok()) << term.term;
    std::vector<Sequence> all = kXtermFamily;
    all.insert(all.end(), term.extra.begin(), term.extra.end());
    for (const Sequence& sequence : all) {
      // The length is passed separately so that the zero byte of Ctrl+@ is kept.
      terminal.keyboard().KeepTypedAhead(sequence.bytes.data(), sequence.bytes.size());
      EXPECT_EQ(terminal.Codes(), sequence.codes) << term.term << ": " << sequence.key;
    }
  }
  PipeTerminal terminal("xterm-256color");
  ASSERT_TRUE(terminal.ok());
  // Sent first but expected last: the bytes kept below must be read before these, although these
  // were already waiting. The two parts hold different keys, a and Up against b and Down, so a
  // wrong order shows in the codes.
  ASSERT_TRUE(terminal.Send("b\033[B"));
  const std::string typed = "a\033[A";
  terminal.keyboard().KeepTypedAhead(typed.data(), typed.size());
  EXPECT_EQ(terminal.Codes(), (std::vector<int>{'a', 224, 72, 'b', 224, 80}));
}

TEST(KeyDecoding, TerminalsThatNumberShiftedFunctionKeysOnFromF11) {
  const TermCase terms[] = {
      {"rxvt-unicode",
       {{"Shift+F3", "\033[25~", {0, 86}},
        {"Shift+F10", "\033[34~", {0, 93}},
        {"Ctrl+Up", "\033Oa", {224, 141}},
        {"Shift+Up", "\033[a", {224, 72}},
        {"Ctrl+Delete", "\033[3^", {224, 147}},
        {"Home", "\033[7~", {224, 71}},
        {"F1", "\033[11~", {0, 59}}}},
      {"linux", {{"F1", "\033[[A", {0, 59}}, {"F5", "\033[[E", {0, 63}}, {"Shift+F3", "\033[25~", {0, 86}}}},
  };
  for (const TermCase& term : terms) {
    PipeTerminal terminal(term.term);
    ASSERT_TRUE(terminal.ok()) << term.term;
    for (const Sequence& sequence : term.extra) {
      ASSERT_TRUE(terminal.Send(sequence.bytes));
      EXPECT_EQ(terminal.Codes(), sequence.codes) << term.term << ": " << sequence.key;
    }
  }
}

TEST(KeyDecoding, TheEndOfInputIsReportedAfterTheLastKey) {
  PipeTerminal terminal("xterm-256color");
  ASSERT_TRUE(terminal.ok());
  terminal.Send("a");
  // Closed while the "a" is still unread, so the first read below shows that a waiting key comes
  // before the report of the loss.
  terminal.CloseInput();
  KeyPress key;
  EXPECT_EQ(terminal.keyboard().Read(true, key), KeyRead::kKey);
  EXPECT_EQ(key.first, 'a');
  // The loss is reported again on every further read here, and the waiting read returns it instead
  // of blocking.
  EXPECT_EQ(terminal.keyboard().Read(false, key), KeyRead::kInputLost);
  EXPECT_EQ(terminal.keyboard().Read(true, key), KeyRead::kInputLost);
}

TEST(KeyDecoding, NonKeysAndUnknownKeysAreNoKey) {
  KeyPress press;
  for (const char* name :
       {"KEY_RESIZE", "KEY_MOUSE", "KEY_F(64)", "KEY_F(0)", "kUPx", "KEY_F(", "xF13;5", "xF1;", "kZZZ5", ""}) {
    EXPECT_FALSE(DecodeKey({1000, name, false, FunctionKeyLayout::kXterm}, press)) << name;
  }
  EXPECT_FALSE(DecodeKey({1000, nullptr, false, FunctionKeyLayout::kXterm}, press));
  EXPECT_FALSE(DecodeKey({1000, "KEY_B2", true, FunctionKeyLayout::kXterm}, press));  // Alt+keypad 5
  ASSERT_TRUE(DecodeKey({KEY_BACKSPACE, "KEY_BACKSPACE", false, FunctionKeyLayout::kXterm}, press));
  EXPECT_EQ(press.first, 8);
  EXPECT_EQ(press.second, -1);
}

}  // namespace
