// Key reads over ncurses: wgetch in blocking or no-delay mode, an Esc
// followed at once by a key read as that key's Alt form, and an empty read
// told apart from a hung-up or closed input by looking at the descriptor.
#include "console/curses_keyboard.h"

#include <poll.h>
#include <termios.h>

#include <term.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set by the SIGWINCH handler, taken by the next read.
volatile sig_atomic_t g_resizeSignalled = 0;

// The program's own key codes start here, clear of the KEY_ codes and of
// those ncurses gives terminfo's extended names.
constexpr int kFirstOwnCode = 0x2000;

bool IsString(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

FunctionKeyLayout LayoutOfTerminal() {
  char name[] = "kf13";
  const char* f13 = tigetstr(name);
  if (!IsString(f13)) return FunctionKeyLayout::kXterm;  // our own xF names serve
  return std::strcmp(f13, "\033[1;2P") == 0 ? FunctionKeyLayout::kXterm : FunctionKeyLayout::kVt220;
}

// The xterm-style sequences this program binds itself where the terminal's
// terminfo lacks them (TERM=screen knows no modified keys, an xterm TERM
// inside tmux gets ESC [ 1 ~ for Home). A standard key is bound to its KEY_
// code (name empty); a modified one, or a keypad key without a KEY_ code, to
// a code of the program's own, under a name as terminfo spells it ("kUP5":
// Ctrl+Up, "kpADD": keypad +) or, for a function key,
// "xF<n>;<m>" (F<n> with the xterm modifier parameter m: 2 Shift, 3 Alt,
// 5 Ctrl, ...).
struct OwnKeySequence {
  std::string sequence;
  std::string name;
  int code = 0;
};

const std::vector<OwnKeySequence>& OwnKeySequences() {
  static const std::vector<OwnKeySequence> sequences = [] {
    std::vector<OwnKeySequence> list;
    const std::string esc = "\033";
    auto standard = [&](const std::string& sequence, int code) {
      list.push_back({esc + sequence, std::string(), code});
    };
    auto own = [&](const std::string& sequence, const std::string& name) {
      list.push_back({esc + sequence, name, 0});
    };
    struct Letter {
      char letter;
      const char* name;
      int code;
    };
    const Letter letters[] = {{'A', "UP", KEY_UP},    {'B', "DN", KEY_DOWN},  {'C', "RIT", KEY_RIGHT},
                              {'D', "LFT", KEY_LEFT}, {'H', "HOM", KEY_HOME}, {'F', "END", KEY_END},
                              {'E', "BEG", KEY_BEG}};
    struct Tilde {
      int number;
      const char* name;
      int code;
    };
    const Tilde tildes[] = {{1, "HOM", KEY_HOME},  {4, "END", KEY_END},  {7, "HOM", KEY_HOME},
                            {8, "END", KEY_END},   {2, "IC", KEY_IC},    {3, "DC", KEY_DC},
                            {5, "PRV", KEY_PPAGE}, {6, "NXT", KEY_NPAGE}};
    for (const Letter& l : letters) {
      standard(std::string("[") + l.letter, l.code);
      standard(std::string("O") + l.letter, l.code);
    }
    for (const Tilde& t : tildes) standard("[" + std::to_string(t.number) + "~", t.code);
    standard("[Z", KEY_BTAB);
    const char* pqrs = "PQRS";
    const int fTilde[] = {0, 0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};  // F5..F12
    for (int n = 1; n <= 4; ++n) {
      standard(std::string("O") + pqrs[n - 1], KEY_F(n));
      standard("[" + std::to_string(10 + n) + "~", KEY_F(n));
    }
    for (int n = 5; n <= 12; ++n) standard("[" + std::to_string(fTilde[n]) + "~", KEY_F(n));
    // The keypad in application mode (tmux sends these whatever TERM says).
    const Letter keypad[] = {{'w', "", KEY_A1}, {'y', "", KEY_A3},    {'u', "", KEY_B2}, {'q', "", KEY_C1},
                             {'s', "", KEY_C3}, {'M', "", KEY_ENTER}, {'x', "ka2", 0},   {'t', "kb1", 0},
                             {'v', "kb3", 0},   {'r', "kc2", 0},      {'p', "kpZRO", 0}, {'n', "kpDOT", 0},
                             {'k', "kpADD", 0}, {'m', "kpSUB", 0},    {'j', "kpMUL", 0}, {'o', "kpDIV", 0},
                             {'l', "kpCMA", 0}};
    for (const Letter& k : keypad) {
      if (k.code != 0) {
        standard(std::string("O") + k.letter, k.code);
      } else {
        own(std::string("O") + k.letter, k.name);
      }
    }
    for (int m = 2; m <= 8; ++m) {
      const std::string suffix = m == 2 ? "" : std::to_string(m);
      const std::string param = ";" + std::to_string(m);
      for (const Letter& l : letters) own("[1" + param + l.letter, std::string("k") + l.name + suffix);
      for (int i = 4; i < 8; ++i) {
        const Tilde& t = tildes[i];
        own("[" + std::to_string(t.number) + param + "~", std::string("k") + t.name + suffix);
      }
      for (int n = 1; n <= 4; ++n) {
        own("[1" + param + pqrs[n - 1], "xF" + std::to_string(n) + param);
      }
      for (int n = 5; n <= 12; ++n) {
        own("[" + std::to_string(fTilde[n]) + param + "~", "xF" + std::to_string(n) + param);
      }
    }
    return list;
  }();
  return sequences;
}

}  // namespace

CursesKeyboard::CursesKeyboard(WINDOW* window, int inputFd)
    : window_(window), inputFd_(inputFd), layout_(LayoutOfTerminal()) {
  keypad(window_, TRUE);
  // ncurses hands out a character's eighth bit only from a terminal of
  // eight-bit characters that does not strip them.
  termios modes = {};
  eightBit_ = tcgetattr(inputFd_, &modes) == 0 && (modes.c_cflag & CSIZE) == CS8 && (modes.c_iflag & ISTRIP) == 0;
  int nextCode = kFirstOwnCode;
  for (const OwnKeySequence& own : OwnKeySequences()) {
    if (key_defined(own.sequence.c_str()) != 0) continue;  // known, or clashes with a known one
    if (own.name.empty()) {
      define_key(own.sequence.c_str(), own.code);
      continue;
    }
    for (;; ++nextCode) {
      char* bound = keybound(nextCode, 0);
      if (bound == nullptr) break;
      std::free(bound);
    }
    if (define_key(own.sequence.c_str(), nextCode) == OK) ownNames_[nextCode] = own.name;
    ++nextCode;
  }
}

// Asked after ncurses found nothing to read. A hung-up terminal polls as
// readable too (POLLIN with POLLHUP: the read gives end of file or EIO), so
// the hang-up alone tells: had bytes been left, ncurses would have read them.
bool CursesKeyboard::InputGone() const {
  pollfd input = {inputFd_, POLLIN, 0};
  if (poll(&input, 1, 0) < 0) return errno != EINTR;
  return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void CursesKeyboard::NoteResizeSignal() { g_resizeSignalled = 1; }

void CursesKeyboard::FollowResize() {
  g_resizeSignalled = 0;
  if (onResize_) onResize_();
}

// ncurses hands out what it has read before it reads again, so while bytes
// typed ahead wait, it holds none of its own: those it would read are newer.
void CursesKeyboard::SetAsideReadAhead() {
  if (!cursesMayHoldBytes_ || !typedAhead_.empty()) return;
  if (!modeSet_) {
    wtimeout(window_, 0);
    modeSet_ = true;
  }
  for (int c; (c = wgetch(window_)) != ERR;) lookahead_.push_back(c);
  cursesMayHoldBytes_ = false;
}

// The longest sequence at the front that is bound to a key gives that key,
// as ncurses matches the terminal's input; a byte that starts none is
// itself (an Esc then a key is read as its Alt form, as from the terminal).
int CursesKeyboard::NextTypedAhead() {
  int code = static_cast<unsigned char>(typedAhead_[0]);
  size_t used = 1;
  for (size_t length = 1; code != 0 && length <= typedAhead_.size(); ++length) {
    const std::string front = typedAhead_.substr(0, length);
    if (front.find('\0') != std::string::npos) break;
    const int bound = key_defined(front.c_str());
    if (bound > 0) {
      code = bound;
      used = length;
      break;
    }
    if (bound == 0) break;  // no key's sequence starts so
  }
  typedAhead_.erase(0, used);
  if (!eightBit_ && code < 256) code &= 0x7f;
  return code;
}

CursesKeyboard::Raw CursesKeyboard::NextRaw(bool wait, int& code) {
  if (!lookahead_.empty()) {
    code = lookahead_.front();
    lookahead_.pop_front();
    return Raw::kKey;
  }
  if (!typedAhead_.empty()) {
    code = NextTypedAhead();
    return Raw::kKey;
  }
  if (wait) return WaitRaw(code);
  if (!cursesMayHoldBytes_) {
    // Nothing left inside ncurses: one look at the descriptor answers.
    pollfd input = {inputFd_, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) return Raw::kNone;
    if ((input.revents & POLLIN) == 0) {
      return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) ? Raw::kLost : Raw::kNone;
    }
  }
  if (!modeSet_) {
    wtimeout(window_, 0);
    modeSet_ = true;
  }
  errno = 0;
  const int c = wgetch(window_);
  if (c != ERR) {
    cursesMayHoldBytes_ = true;
    code = c;
    return Raw::kKey;
  }
  cursesMayHoldBytes_ = false;
  return InputGone() ? Raw::kLost : Raw::kNone;
}

// ncurses restarts a blocking read after a signal, so it would sleep through
// a resize: the wait is a ppoll here, which the resize signal interrupts,
// and ncurses only reads what has arrived. SIGWINCH is blocked from the
// flag's test into ppoll, so a resize just before the wait is not missed.
CursesKeyboard::Raw CursesKeyboard::WaitRaw(int& code) {
  sigset_t resize, others;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  for (;;) {
    const Raw raw = NextRaw(false, code);
    if (raw != Raw::kNone) return raw;
    sigprocmask(SIG_BLOCK, &resize, &others);
    int ready = 0;
    if (!g_resizeSignalled) {
      pollfd input = {inputFd_, POLLIN, 0};
      ready = ppoll(&input, 1, nullptr, &others);
    }
    const int pollError = errno;
    sigprocmask(SIG_SETMASK, &others, nullptr);
    if (g_resizeSignalled) FollowResize();
    if (ready < 0 && pollError != EINTR) return Raw::kLost;
  }
}

const char* CursesKeyboard::NameOf(int code) const {
  if (code >= 0 && code < 256) return nullptr;
  const auto own = ownNames_.find(code);
  if (own != ownNames_.end()) return own->second.c_str();
  return keyname(code);
}

KeyRead CursesKeyboard::Read(bool wait, KeyPress& key) {
  for (;;) {
    if (g_resizeSignalled) FollowResize();
    int code = 0;
    const Raw raw = NextRaw(wait, code);
    if (raw == Raw::kNone) return KeyRead::kNone;
    if (raw == Raw::kLost) return KeyRead::kInputLost;
    if (code == KEY_RESIZE) {
      FollowResize();
      continue;
    }
    if (code == 27) {
      int next = 0;
      if (NextRaw(false, next) == Raw::kKey) {
        if (next != 27 && DecodeKey({next, NameOf(next), true, layout_}, key)) return KeyRead::kKey;
        lookahead_.push_front(next);
      }
      key = {27, -1};
      return KeyRead::kKey;
    }
    if (DecodeKey({code, NameOf(code), false, layout_}, key)) return KeyRead::kKey;
  }
}
