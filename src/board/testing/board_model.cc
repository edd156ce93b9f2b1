// The status follows the board's handshake: busy while held, busy after a
// release until the next result completes, bit 4 clear while the digital
// input is active.
#include "board/testing/board_model.h"

#include "board/converter.h"

// Until a test sets otherwise, a result's code is its control byte and conversion takes no time.
BoardModel::BoardModel(PortDouble& port, uint32_t base, FakeClock* clock)
    : base_(base),
      clock_(clock),
      codeOf_([](uint8_t control, uint64_t) { return control; }),
      micros_([](uint64_t) { return 0; }) {
  // Both callbacks capture this, so the model must stay at its address and outlive the last port
  // access.
  port.SetReader([this](uint32_t p) { return Read(p); });
  port.SetWriteObserver([this](uint32_t p, uint32_t value) { Write(p, value); });
}

void BoardModel::QueueCodes(std::vector<uint32_t> codes) {
  queued_.insert(queued_.end(), codes.begin(), codes.end());
}

void BoardModel::Reserve(size_t accesses) {
  controlWrites_.reserve(accesses);
  controlWriteMicros_.reserve(accesses);
  taken_.reserve(accesses);
}

// Without a clock, Now() and readyAt_ both stay 0, so only the hold and the stop limit can make
// the board busy.
bool BoardModel::Busy() const { return hold_ != 0 || taken_.size() >= stopAfter_ || Now() < readyAt_; }

uint8_t BoardModel::Read(uint32_t port) {
  if (port < base_ || port > base_ + kStatusPort) return 255;
  switch (port - base_) {
    case kStatusPort: {
      if (!waiting_) {
        waiting_ = true;
        waitMicros_ = Now();
      }
      const bool inputActive = taken_.size() >= digitalAfter_;
      return static_cast<uint8_t>((Busy() ? kStatusBusy : 0) | (inputActive ? 0 : kStatusDigitalInput));
    }
    case kHighPort:
      // The 20-bit code is split over three ports: 0x12345 reads as 1 here, 0x23 at the hold port
      // and 0x45 at the low byte.
      return static_cast<uint8_t>((latched_ >> 16) & 15);
    case kHoldPort:
      return static_cast<uint8_t>(latched_ >> 8);
    default:
      // Clearing fresh_ records a result once, however often its low byte is read during the hold.
      if (hold_ != 0 && fresh_) {
        fresh_ = false;
        taken_.push_back({control_, latchedMicros_, latchedWaitMicros_, latched_, latchedWrites_});
      }
      return static_cast<uint8_t>(latched_);
  }
}

void BoardModel::Write(uint32_t port, uint32_t value) {
  value &= 0xFF;
  waiting_ = false;
  if (port == base_ + kControlPort) {
    control_ = static_cast<uint8_t>(value);
    controlWrites_.push_back(control_);
    controlWriteMicros_.push_back(Now());
  } else if (port == base_ + kHoldPort) {
    // Only a change from zero to nonzero on a ready board latches; a hold raised while busy leaves
    // the old code in place.
    if (value != 0 && hold_ == 0 && !Busy()) {
      if (!queued_.empty()) {
        latched_ = queued_.front() & 0xFFFFF;
        queued_.pop_front();
      } else {
        latched_ = codeOf_(control_, taken_.size() + 1) & 0xFFFFF;
      }
      latchedMicros_ = Now();
      latchedWaitMicros_ = waitMicros_;
      latchedWrites_ = controlWrites_.size();
      fresh_ = true;
    }
    // Tests hold_ before it is overwritten, so a second zero write does not restart the
    // conversion. A release at 5000 with 300 us makes readyAt_ 5300.
    if (value == 0 && hold_ != 0 && clock_ != nullptr) readyAt_ = Now() + micros_(taken_.size());
    hold_ = value;
  }
}
