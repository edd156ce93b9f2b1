// Any bytes from the terminal: fed to a real ncurses screen of one of the
// terminals the program meets (the first byte chooses which), decoded to
// key codes, which must always be well formed and the same when the bytes
// come typed ahead (read by a long wait) instead; and the same bytes as a
// key name for the decoder's name parsing.
#include <curses.h>
#include <term.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/key_decoder.h"
#include "console/testing/pipe_terminal.h"

namespace {

const char* const kTerms[] = {"xterm-256color", "tmux-256color", "screen", "rxvt-unicode", "linux"};
constexpr size_t kTermCount = sizeof kTerms / sizeof kTerms[0];

PipeTerminal& Terminal(size_t index) {
  static std::unique_ptr<PipeTerminal> terminals[kTermCount];
  if (!terminals[index]) {
    terminals[index] = std::make_unique<PipeTerminal>(kTerms[index]);
    if (!terminals[index]->ok()) std::abort();
    set_escdelay(0);  // the bytes are all in the pipe before the keys are read
  }
  return *terminals[index];
}

void CheckWellFormed(const KeyPress& press) {
  const bool character = press.second == -1 && press.first >= 0 && press.first <= 255;
  const bool extended = (press.first == 0 || press.first == 224) && press.second >= 1 && press.second <= 255;
  if (!character && !extended) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;  // a pipe holds the whole input
  PipeTerminal& terminal = Terminal(data[0] % kTermCount);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!terminal.Send(bytes)) std::abort();
  const std::vector<int> codes = terminal.Codes();
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] < 0 || codes[i] > 255) std::abort();
  }
  // The same bytes as a long wait hands them back decode the same; but for
  // a mouse report, whose bytes after its sequence ncurses takes as its
  // data (the program asks for no mouse reports, so none ever comes).
  char kmous[] = "kmous";
  const char* mouse = tigetstr(kmous);
  const bool mouseReport = mouse != nullptr && mouse != reinterpret_cast<const char*>(-1) && *mouse != '\0' &&
                           bytes.find(mouse) != std::string::npos;
  if (!mouseReport) {
    terminal.keyboard().KeepTypedAhead(bytes.data(), bytes.size());
    if (terminal.Codes() != codes) std::abort();
  }

  const std::string name(reinterpret_cast<const char*>(data), size);
  for (const bool alt : {false, true}) {
    for (const FunctionKeyLayout layout : {FunctionKeyLayout::kXterm, FunctionKeyLayout::kVt220}) {
      KeyPress press;
      if (DecodeKey({1000, name.c_str(), alt, layout}, press)) CheckWellFormed(press);
      const int code = size >= 2 ? (data[0] | data[1] << 8) % 1024 : data[0];
      if (DecodeKey({code, keyname(code), alt, layout}, press)) CheckWellFormed(press);
    }
  }
  return 0;
}
