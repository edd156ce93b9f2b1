// One line (program message) carried out on the instrument: its units in
// order, errors to the queue, the answer elements of its queries joined by
// ";" and ended by "\n". The server's session and the instrument's tests
// both run their lines through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "instrument/instrument.h"
#include "scpi/scpi_parser.h"
#include "scpi/scpi_splitter.h"

class LineRun {
 public:
  enum class Step : uint8_t {
    kDone,     // every unit carried out; the "\n" is written if any answered
    kWaiting,  // a unit waits for the run: Continue again later
    kStopped,  // keepGoing said no: the rest of the line is dropped
  };
  // Earlier answers are still unsent (MAV of *STB?).
  using AnswerWaiting = std::function<bool()>;
  // Asked before each unit; false ends the line there (the server's stop,
  // a client gone).
  using KeepGoing = std::function<bool()>;

  // The next line, copied; every line starts at the root of the tree.
  void Start(std::string_view message);
  // Carries the line on from where it stopped, answers to the end of output.
  Step Continue(Instrument& instrument, std::string& output, const AnswerWaiting& answerWaiting,
                const KeepGoing& keepGoing);
  bool Waiting() const { return waiting_; }
  // While a unit waits: an ABORt later on the same line is carried out at
  // once, as the only way left to end the run (it is met again, with no
  // run to end, when the line goes on).
  void AbortAhead(Instrument& instrument) const;

 private:
  // One command: its answer, a query's, joined to the line's.
  void Carry(Instrument& instrument, const Command& command, std::string& output, bool answerWaiting);

  std::string message_;
  UnitCursor cursor_{std::string_view()};
  CommandParser parser_;
  bool answered_ = false;
  bool waiting_ = false;
  Command waitingCommand_;
};

// A whole line at once, for callers without a socket: the answer elements
// joined by ";", without the "\n" (empty when no query answered). A unit
// that must wait for the run ends the line there.
std::string RunLine(Instrument& instrument, std::string_view line);

// Every ABORt in the line carried out, and nothing else: what the session
// does with the lines that come while a unit waits.
void RunAborts(Instrument& instrument, std::string_view line);
