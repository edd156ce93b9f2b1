// Key decoding: a key as ncurses reports it (its code and keyname) to the
// program's codes, a character or the prefix and PC BIOS code of the key.
#pragma once

#include "console/console_backend.h"

// How a terminal numbers its function keys past F12 in terminfo.
enum class FunctionKeyLayout {
  kXterm,  // F13-F24 Shift, F25-F36 Ctrl, F37-F48 Ctrl+Shift, F49-F60 Alt, F61-F63 Alt+Shift
  kVt220,  // F11-F20 are the Shift forms of F1-F10 (linux console, rxvt); F13+ as Shift+F3..
};

// A key read from the terminal: code is what wgetch returned (a byte below
// 256, or a KEY_ code), name its keyname() (or, for the sequences this
// program binds itself, the name it bound them under; may be null for a
// byte). alt is true when an Esc arrived right before it, as terminals send
// Alt+key.
struct TerminalKey {
  int code = 0;
  const char* name = nullptr;
  bool alt = false;
  FunctionKeyLayout layout = FunctionKeyLayout::kXterm;
};

// The key in the program's codes; false for what is no key to the program
// (a resize, a mouse report, a key without a character or BIOS code, or an
// Alt form the BIOS has no code for).
bool DecodeKey(const TerminalKey& key, KeyPress& press);
