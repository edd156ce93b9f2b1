// A small Model 786 for protocol tests, on a PortDouble: it answers the
// status and data ports at one base address, latches a result at each hold,
// and records every control byte and every result the program took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"

class BoardModel {
 public:
  // A result the program took: latched by a hold, low byte read.
  struct Taken {
    uint8_t control;      // control byte in force when it was latched
    uint64_t micros;      // fake-clock time of the latch (0 without a clock)
    uint64_t waitMicros;  // time of its ready wait's first status read
    uint32_t code;
    size_t controlWritesBefore;  // ControlWrites()[this - 1] selected its input
  };

  // Takes over the double's reader and write observer. Without a clock every
  // result is ready as soon as the hold is released.
  explicit BoardModel(PortDouble& port, uint32_t base = 560, FakeClock* clock = nullptr);

  // The code of each latched result: queued codes first, then codeOf(control),
  // or codeOf(number) with the result's number among those taken (from 1).
  void QueueCodes(std::vector<uint32_t> codes);
  void SetCodeOf(std::function<uint32_t(uint8_t control)> codeOf) {
    codeOf_ = [codeOf = std::move(codeOf)](uint8_t control, uint64_t) { return codeOf(control); };
  }
  void SetCodeOfResult(std::function<uint32_t(uint64_t number)> codeOf) {
    codeOf_ = [codeOf = std::move(codeOf)](uint8_t, uint64_t number) { return codeOf(number); };
  }
  // The digital input turns active once this many results were taken (0:
  // from now on).
  void SetDigitalInputAfter(uint64_t taken) { digitalAfter_ = taken; }
  // No result ever completes once this many were taken (0: from now on): the
  // status stays busy.
  void StopAfter(uint64_t taken) { stopAfter_ = taken; }
  // With a clock: after each release the next result completes this long
  // later; the argument is the number of results taken so far.
  void SetConversionMicros(std::function<uint64_t(uint64_t taken)> micros) { micros_ = std::move(micros); }
  void SetConversionMicros(uint64_t micros) {
    micros_ = [micros](uint64_t) { return micros; };
  }

  // Room for this many control writes and results, so that recording them
  // allocates nothing (for a test that counts the allocations of a run).
  void Reserve(size_t accesses);

  const std::vector<uint8_t>& ControlWrites() const { return controlWrites_; }
  // Fake-clock time of each control write, beside ControlWrites().
  const std::vector<uint64_t>& ControlWriteMicros() const { return controlWriteMicros_; }
  const std::vector<Taken>& TakenResults() const { return taken_; }
  uint32_t Hold() const { return hold_; }
  uint8_t Control() const { return control_; }

 private:
  uint8_t Read(uint32_t port);
  void Write(uint32_t port, uint32_t value);
  bool Busy() const;
  uint64_t Now() const { return clock_ != nullptr ? clock_->NowMicros() : 0; }

  uint32_t base_;
  FakeClock* clock_;
  std::deque<uint32_t> queued_;
  std::function<uint32_t(uint8_t, uint64_t)> codeOf_;
  std::function<uint64_t(uint64_t)> micros_;
  uint64_t digitalAfter_ = UINT64_MAX;
  uint64_t stopAfter_ = UINT64_MAX;
  uint32_t hold_ = 0;
  uint8_t control_ = 0;
  uint32_t latched_ = 0;
  uint64_t latchedMicros_ = 0;
  uint64_t latchedWaitMicros_ = 0;
  // The first status read since the last write: where a ready wait began.
  bool waiting_ = false;
  uint64_t waitMicros_ = 0;
  size_t latchedWrites_ = 0;
  bool fresh_ = false;  // a latched result not yet taken
  uint64_t readyAt_ = 0;
  std::vector<uint8_t> controlWrites_;
  std::vector<uint64_t> controlWriteMicros_;
  std::vector<Taken> taken_;
};
