// A message's answers go out as they come, joined by ";", and its "\n"
// when the message is done; a client reading lines sees whole answers only.
// A unit that must wait for the run (*OPC?, *WAI) holds the rest of its
// message and everything after it, so that the order of the commands and of
// their answers stays as sent.
#include "serve/session.h"

#include <algorithm>

Session::Session(Instrument& instrument, KeepGoing keepGoing)
    : instrument_(instrument), keepGoing_(std::move(keepGoing)) {}

bool Session::WantsInput() const {
  if (ended_ || Unsent().size() >= kUnsentAnswerBound) return false;
  if (waiting_) return input_.size() - used_ < kLookAheadBound;
  return used_ == input_.size();
}

void Session::Receive(std::string_view bytes) {
  if (used_ == input_.size()) {
    input_.clear();
    used_ = 0;
    lookedAt_ = 0;
  }
  input_.append(bytes);
  if (waiting_) LookAheadForAbort();
  Work();
}

void Session::Work() {
  firstUnit_ = true;
  if (waiting_ && !ContinueMessage()) return;
  while (!ended_ && used_ < input_.size() && Unsent().size() < kUnsentAnswerBound) {
    used_ += splitter_.Feed(std::string_view(input_).substr(used_));
    if (!splitter_.HasMessage()) continue;
    if (splitter_.Overflowed()) {
      instrument_.Status().PushError(ScpiError::kInputBufferOverrun, "a line above 64 KiB");
      splitter_.NextMessage();
      continue;
    }
    StartMessage(splitter_.Message());
    splitter_.NextMessage();
    if (!ContinueMessage()) {
      lookedAt_ = used_;
      LookAheadForAbort();
      return;
    }
  }
  if (used_ == input_.size()) {
    input_.clear();
    used_ = 0;
    lookedAt_ = 0;
  }
}

void Session::StartMessage(std::string_view message) {
  message_.assign(message);
  cursor_ = UnitCursor(message_);
  parser_.StartMessage();
  answered_ = false;
}

bool Session::ContinueMessage() {
  if (waiting_) {
    if (instrument_.MustWait(waitingCommand_)) return false;
    waiting_ = false;
    Execute(waitingCommand_);
  }
  for (std::string_view unit; cursor_.Next(unit);) {
    if (!firstUnit_ && keepGoing_ && !keepGoing_()) {
      ended_ = true;
      return true;
    }
    firstUnit_ = false;
    const ParsedUnit parsed = parser_.Parse(unit);
    if (parsed.result == UnitResult::kError) {
      instrument_.Status().PushError(parsed.error, parsed.detail);
    } else if (parsed.result == UnitResult::kCommand) {
      if (instrument_.MustWait(parsed.command)) {
        waiting_ = true;
        waitingCommand_ = parsed.command;
        return false;
      }
      Execute(parsed.command);
    }
  }
  if (answered_) output_ += '\n';
  return true;
}

void Session::Execute(const Command& command) {
  if (!command.query) {
    std::string none;
    instrument_.Execute(command, none, !Unsent().empty());
    return;
  }
  if (answered_) output_ += ';';
  const bool waiting = !Unsent().empty();
  instrument_.Execute(command, output_, waiting);
  answered_ = true;
}

void Session::LookAheadForAbort() {
  size_t from = std::max(lookedAt_, used_);
  for (size_t end; (end = input_.find('\n', from)) != std::string::npos; from = end + 1) {
    CommandParser parser;
    parser.StartMessage();
    UnitCursor cursor(std::string_view(input_).substr(from, end - from));
    for (std::string_view unit; cursor.Next(unit);) {
      const ParsedUnit parsed = parser.Parse(unit);
      if (parsed.result == UnitResult::kCommand && parsed.command.id == CommandId::kAbort) {
        std::string none;
        instrument_.Execute(parsed.command, none, false);
      }
    }
  }
  lookedAt_ = from;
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
