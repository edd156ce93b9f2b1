/*
 * Routes the bound driver's C calls to one PortDouble object, which answers and logs them.
 * Construction saves the current driver and installs the four functions below; destruction puts
 * the saved one back. A read takes its answer from the port's queue first and then from the
 * reader, while a write goes to the log and then to the observer.
 */
#include "board/testing/port_double.h"

#include "board/driver_binding.h"

namespace {

// The driver's plain function pointers carry no object, so they reach the double through this
// global.
PortDouble* installed = nullptr;
PortDriver previous{};

unsigned int DoubleInit(unsigned int) { return 1; }
unsigned int DoubleRead(unsigned int port, unsigned char* value) { return installed->Read(port, value); }
unsigned int DoubleWrite(unsigned int port, unsigned int value) { return installed->Write(port, value); }
const char* DoubleErrorText() { return ""; }

}  // namespace

PortDouble::PortDouble() : reader_([](uint32_t) -> uint8_t { return 255; }) {
  previous = BoundPortDriver();
  installed = this;
  InstallPortDriver(PortDriver{DoubleInit, DoubleRead, DoubleWrite, DoubleErrorText});
}

PortDouble::~PortDouble() {
  InstallPortDriver(previous);
  installed = nullptr;
}

void PortDouble::QueueReads(uint32_t port, std::vector<uint8_t> values) {
  auto& queue = queued_[port];
  queue.insert(queue.end(), values.begin(), values.end());
}

void PortDouble::SetReader(std::function<uint8_t(uint32_t)> reader) { reader_ = std::move(reader); }

void PortDouble::SetWriteObserver(std::function<void(uint32_t, uint32_t)> observer) {
  writeObserver_ = std::move(observer);
}

std::vector<PortAccess> PortDouble::Writes() const {
  std::vector<PortAccess> writes;
  for (const PortAccess& access : log_)
    if (access.kind == PortAccess::kWrite) writes.push_back(access);
  return writes;
}

std::string PortDouble::Describe() const {
  std::string text;
  // Each pass folds one run and jumps past it: a write of 1 to 561 and three reads of 128 from 563
  // give "W561=1 R563=128x3".
  for (size_t i = 0; i < log_.size();) {
    size_t run = 1;
    while (i + run < log_.size() && log_[i + run] == log_[i]) ++run;
    if (!text.empty()) text += ' ';
    text += static_cast<char>(log_[i].kind);
    text += std::to_string(log_[i].port) + "=" + std::to_string(log_[i].value);
    if (run > 1) text += "x" + std::to_string(run);
    i += run;
  }
  return text;
}

unsigned int PortDouble::Read(unsigned int port, unsigned char* value) {
  // A failed read leaves *value untouched and uses up no queued answer; it is logged with value 0.
  if (failReads_) {
    if (logging_) log_.push_back({PortAccess::kRead, port, 0});
    return 0;
  }
  uint8_t answer;
  // find() adds no map entry for a port that was never queued, so such a lookup allocates nothing.
  auto queue = queued_.find(port);
  if (queue != queued_.end() && !queue->second.empty()) {
    answer = queue->second.front();
    queue->second.pop_front();
  } else {
    answer = reader_(port);
  }
  *value = answer;
  if (logging_) log_.push_back({PortAccess::kRead, port, answer});
  return 1;
}

unsigned int PortDouble::Write(unsigned int port, unsigned int value) {
  // Logged before the observer runs, so accesses the observer makes come later in the log. The log
  // keeps the low byte, but the observer gets the full value.
  if (logging_) log_.push_back({PortAccess::kWrite, port, value & 0xFF});
  if (writeObserver_) writeObserver_(port, value);
  return 1;
}
