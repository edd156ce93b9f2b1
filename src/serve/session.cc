// A message's answers go out as they come, joined by ";", and its "\n"
// when the message is done; a client reading lines sees whole answers only.
// A unit that must wait for the run (*OPC?, *WAI, READ?) holds the rest of
// its message and everything after it, so that the order of the commands
// and of their answers stays as sent.
#include "serve/session.h"

#include <algorithm>

Session::Session(Instrument& instrument, KeepGoing keepGoing)
    : instrument_(instrument), keepGoing_(std::move(keepGoing)) {}

bool Session::WantsInput() const {
  if (ended_ || Unsent().size() >= kUnsentAnswerBound) return false;
  if (Waiting()) return input_.size() - used_ < kLookAheadBound;
  return used_ == input_.size();
}

void Session::Receive(std::string_view bytes) {
  if (used_ == input_.size()) {
    input_.clear();
    used_ = 0;
    lookedAt_ = 0;
  }
  input_.append(bytes);
  if (Waiting()) LookAheadForAbort();
  Work();
}

void Session::Work() {
  firstUnit_ = true;
  if (Waiting() && !ContinueLine()) return;
  while (!ended_ && used_ < input_.size() && Unsent().size() < kUnsentAnswerBound) {
    used_ += splitter_.Feed(std::string_view(input_).substr(used_));
    if (!splitter_.HasMessage()) continue;
    if (splitter_.Overflowed()) {
      instrument_.Status().PushError(ScpiError::kInputBufferOverrun, "a line above 64 KiB");
      splitter_.NextMessage();
      continue;
    }
    line_.Start(splitter_.Message());
    splitter_.NextMessage();
    if (!ContinueLine()) {
      // An ABORt already sent, on this line or a later one, ends the run
      // now; the line then goes on at once.
      line_.AbortAhead(instrument_);
      lookedAt_ = used_;
      LookAheadForAbort();
      if (!ContinueLine()) return;
    }
  }
  if (used_ == input_.size()) {
    input_.clear();
    used_ = 0;
    lookedAt_ = 0;
  }
}

bool Session::ContinueLine() {
  const LineRun::Step step = line_.Continue(
      instrument_, output_, [this] { return !Unsent().empty(); },
      [this] {
        if (firstUnit_) {
          firstUnit_ = false;
          return true;
        }
        return !keepGoing_ || keepGoing_();
      });
  if (step == LineRun::Step::kStopped) ended_ = true;
  return step != LineRun::Step::kWaiting;
}

void Session::LookAheadForAbort() {
  size_t from = std::max(lookedAt_, used_);
  for (size_t end; (end = input_.find('\n', from)) != std::string::npos; from = end + 1)
    RunAborts(instrument_, std::string_view(input_).substr(from, end - from));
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
