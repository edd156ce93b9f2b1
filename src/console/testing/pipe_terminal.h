// A real ncurses screen of a named TERM that reads its keys from a pipe,
// so that tests and the fuzz target decode byte sequences exactly as the
// terminal's own terminfo entry makes ncurses decode them.
#pragma once

#include <curses.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/curses_keyboard.h"

class PipeTerminal {
 public:
  // withKeyboard false: the caller reads the keys (a CursesBackend on window()).
  explicit PipeTerminal(const char* term, bool withKeyboard = true) {
    int fds[2];
    if (pipe(fds) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    input_ = fdopen(readFd_, "r");
    output_ = std::fopen("/dev/null", "w");
    if (input_ == nullptr || output_ == nullptr) return;
    screen_ = newterm(term, output_, input_);
    if (screen_ == nullptr) return;
    raw();
    noecho();
    nonl();
    set_escdelay(25);
    window_ = newwin(25, 80, 0, 0);
    if (withKeyboard) keyboard_ = std::make_unique<CursesKeyboard>(window_, readFd_);
  }
  ~PipeTerminal() {
    if (screen_ != nullptr) {
      set_term(screen_);
      keyboard_.reset();
      delwin(window_);
      endwin();
      delscreen(screen_);
    }
    CloseInput();
    if (input_ != nullptr) std::fclose(input_);
    if (output_ != nullptr) std::fclose(output_);
  }
  PipeTerminal(const PipeTerminal&) = delete;
  PipeTerminal& operator=(const PipeTerminal&) = delete;

  bool ok() const { return window_ != nullptr; }
  WINDOW* window() const { return window_; }
  int inputFd() const { return readFd_; }
  CursesKeyboard& keyboard() { return *keyboard_; }

  // The bytes as the terminal would send them; false when the pipe is full.
  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(writeFd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // The end of the input, as a hung-up terminal gives it.
  void CloseInput() {
    if (writeFd_ >= 0) close(writeFd_);
    writeFd_ = -1;
  }

  // The window's row as text, the cursor left where it was.
  std::string Row(int row) const {
    int y = 0, x = 0;
    getyx(window_, y, x);
    char cells[81] = {};
    mvwinnstr(window_, row, 0, cells, 80);
    wmove(window_, y, x);
    return std::string(cells) + std::string(80 - std::string(cells).size(), ' ');
  }

  // Every key waiting, as the codes ReadKey hands out one by one; stops at
  // the first look that finds none (or the end of the input).
  std::vector<int> Codes() {
    std::vector<int> codes;
    set_term(screen_);
    KeyPress key;
    while (keyboard_->Read(false, key) == KeyRead::kKey) {
      codes.push_back(key.first);
      if (key.second >= 0) codes.push_back(key.second);
    }
    return codes;
  }

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  SCREEN* screen_ = nullptr;
  WINDOW* window_ = nullptr;
  std::unique_ptr<CursesKeyboard> keyboard_;
};
