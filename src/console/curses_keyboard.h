// Reads key presses from an ncurses window: the terminfo decoding of
// ncurses, the sequences terminfo lacks bound on top, Esc-prefixed Alt
// forms, and the hang-up or end of the input.
#pragma once

#include <curses.h>

#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

#include "console/console_backend.h"
#include "console/key_decoder.h"

class CursesKeyboard {
 public:
  // Binds the missing sequences on the current screen; input_fd is the
  // descriptor the screen reads, looked at to tell a hang-up from no key.
  CursesKeyboard(WINDOW* window, int inputFd);

  KeyRead Read(bool wait, KeyPress& key);
  int InputFd() const { return inputFd_; }
  // Called by a read, also while it waits, once the terminal may have
  // changed its size (a resize is no key).
  void SetResizeHandler(std::function<void()> handler) { onResize_ = std::move(handler); }
  // For the SIGWINCH handler (async-signal-safe): the size may have changed.
  static void NoteResizeSignal();
  // Before someone else reads the terminal: what ncurses has read from it
  // is taken out now, to be read before anything read after it.
  void SetAsideReadAhead();
  // Bytes read from the terminal by someone else, oldest first: read
  // before what the terminal still holds, and decoded as ncurses decodes
  // the terminal's bytes (a key's whole sequence is that key).
  void KeepTypedAhead(const char* bytes, size_t length) { typedAhead_.append(bytes, length); }

 private:
  enum class Raw { kKey, kNone, kLost };
  Raw NextRaw(bool wait, int& code);
  Raw WaitRaw(int& code);
  bool InputGone() const;
  void FollowResize();
  const char* NameOf(int code) const;
  int NextTypedAhead();

  WINDOW* window_;
  int inputFd_;
  FunctionKeyLayout layout_;
  std::unordered_map<int, std::string> ownNames_;
  std::deque<int> lookahead_;  // codes read ahead after an Esc, oldest first
  std::string typedAhead_;     // bytes kept with KeepTypedAhead, after lookahead_
  bool eightBit_ = true;       // ncurses keeps the eighth bit of a character read
  bool cursesMayHoldBytes_ = true;
  bool modeSet_ = false;  // no-delay mode set on the window
  std::function<void()> onResize_;
};
