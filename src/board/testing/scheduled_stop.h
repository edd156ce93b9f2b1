// A stop request that comes at a set fake-clock time, as Ctrl+C would in the
// middle of a wait; it notes how far the port log had got by then. The
// request is cleared before and after, so it never leaks into another test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "board/stop_request.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"

class ScheduledStop {
 public:
  // The request comes at the first clock read at or after atMicros, or, with
  // a condition, at the first clock read where it holds.
  ScheduledStop(FakeClock& clock, const PortDouble& port, uint64_t atMicros,
                std::function<bool()> condition = nullptr)
      : clock_(clock) {
    ClearStopRequest();
    clock.SetOnRead([this, &port, atMicros, condition = std::move(condition)](uint64_t now) {
      if (requested_ || now < atMicros || (condition && !condition())) return;
      requested_ = true;
      requestMicros_ = now;
      logSizeAtRequest_ = port.Log().size();
      RequestStop();
    });
  }
  ~ScheduledStop() {
    clock_.SetOnRead(nullptr);
    ClearStopRequest();
  }
  ScheduledStop(const ScheduledStop&) = delete;
  ScheduledStop& operator=(const ScheduledStop&) = delete;

  bool Requested() const { return requested_; }
  uint64_t RequestMicros() const { return requestMicros_; }
  size_t LogSizeAtRequest() const { return logSizeAtRequest_; }

 private:
  FakeClock& clock_;
  bool requested_ = false;
  uint64_t requestMicros_ = 0;
  size_t logSizeAtRequest_ = 0;
};
