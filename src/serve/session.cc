// A message's answers go out as they come, joined by ";", and its "\n"
// when the message is done; a client reading lines sees whole answers only.
#include "serve/session.h"

Session::Session(Instrument& instrument, KeepGoing keepGoing)
    : instrument_(instrument), keepGoing_(std::move(keepGoing)) {}

bool Session::WantsInput() const { return !ended_ && used_ == input_.size() && Unsent().size() < kUnsentAnswerBound; }

void Session::Receive(std::string_view bytes) {
  if (used_ == input_.size()) {
    input_.clear();
    used_ = 0;
  }
  input_.append(bytes);
  Work();
}

void Session::Work() {
  firstUnit_ = true;
  while (!ended_ && used_ < input_.size() && Unsent().size() < kUnsentAnswerBound) {
    used_ += splitter_.Feed(std::string_view(input_).substr(used_));
    if (!splitter_.HasMessage()) continue;
    if (splitter_.Overflowed()) instrument_.Status().PushError(ScpiError::kInputBufferOverrun, "a line above 64 KiB");
    else HandleMessage(splitter_.Message());
    splitter_.NextMessage();
  }
  if (used_ == input_.size()) {
    input_.clear();
    used_ = 0;
  }
}

void Session::HandleMessage(std::string_view message) {
  parser_.StartMessage();
  bool answered = false;
  UnitCursor cursor(message);
  for (std::string_view unit; cursor.Next(unit);) {
    if (!firstUnit_ && keepGoing_ && !keepGoing_()) {
      ended_ = true;
      return;
    }
    firstUnit_ = false;
    const ParsedUnit parsed = parser_.Parse(unit);
    if (parsed.result == UnitResult::kError) {
      instrument_.Status().PushError(parsed.error, parsed.detail);
    } else if (parsed.result == UnitResult::kCommand) {
      if (!parsed.command.query) {
        std::string none;
        instrument_.Execute(parsed.command, none, !Unsent().empty());
        continue;
      }
      if (answered) output_ += ';';
      const bool waiting = !Unsent().empty();
      instrument_.Execute(parsed.command, output_, waiting);
      answered = true;
    }
  }
  if (answered) output_ += '\n';
}

void Session::Sent(size_t bytes) {
  sent_ += bytes;
  // The sent part goes once it is the larger part, so that the buffer
  // moves each byte a bounded number of times.
  if (sent_ == output_.size()) {
    output_.clear();
    sent_ = 0;
  } else if (sent_ > output_.size() / 2) {
    output_.erase(0, sent_);
    sent_ = 0;
  }
}
