// One client's exchange with the instrument, without the socket: its bytes
// cut into messages, each line carried out in order (instrument/
// instrument_line.h), the answers queued until the socket takes them. The
// server feeds it and empties it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "instrument/instrument.h"
#include "instrument/instrument_line.h"
#include "scpi/scpi_splitter.h"

// Answers the client has not read hold back its input: above this many
// unsent bytes the session takes no more messages (and the server reads no
// more) until the client reads. Nothing is dropped, so a client may send
// many queries before it reads their answers; one that never reads is
// held by TCP's own flow control, and the memory stays bounded.
inline constexpr size_t kUnsentAnswerBound = 256 * 1024;
// While a command waits for the run (*OPC?, *WAI, READ?), the session reads
// on this far and looks in the lines that came for an ABORt, which it
// carries out at once, as the only way left to end the run from the same
// client; so it does with the rest of the waiting line.
inline constexpr size_t kLookAheadBound = 64 * 1024;

class Session {
 public:
  // keepGoing is asked before every unit but the first of a Work call;
  // false ends the session there (the server's stop, a client gone).
  using KeepGoing = std::function<bool()>;
  explicit Session(Instrument& instrument, KeepGoing keepGoing = nullptr);

  // True when all the bytes given are handled and the unsent answers are
  // below the bound: the server may read more.
  bool WantsInput() const;
  // Takes bytes (only while WantsInput) and handles what it can.
  void Receive(std::string_view bytes);
  // Handles the messages held back by unsent answers, as far as the bound
  // allows.
  void Work();
  // keepGoing said no: the session takes nothing more.
  bool Ended() const { return ended_; }
  // A command waits for the run to end; Work carries it out once it has.
  bool Waiting() const { return line_.Waiting(); }
  // Every byte given has been handled (a line never ended aside) and no
  // command waits: with the client's input at its end, nothing more will
  // be answered once the unsent answers are sent.
  bool AllHandled() const { return !Waiting() && used_ == input_.size(); }

  std::string_view Unsent() const { return std::string_view(output_).substr(sent_); }
  void Sent(size_t bytes);

 private:
  // Carries the current line on; false when a unit of it waits.
  bool ContinueLine();
  // The lines that came since the last look, each looked through for an
  // ABORt.
  void LookAheadForAbort();

  Instrument& instrument_;
  KeepGoing keepGoing_;
  MessageSplitter splitter_;
  LineRun line_;
  std::string input_;
  size_t used_ = 0;  // of input_
  std::string output_;
  size_t sent_ = 0;  // of output_
  bool ended_ = false;
  bool firstUnit_ = true;  // of this Work call
  size_t lookedAt_ = 0;    // of input_: the look-ahead is done up to here
};
