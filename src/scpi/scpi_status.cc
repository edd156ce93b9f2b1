/*
 * Keeps errors in a ring of fixed size and latches events in registers until they are read or
 * cleared. Every error sets its event bit first and then looks for room in the ring. The status
 * byte is not stored: it is worked out from the queue, the events and their masks at each call.
 */
#include "scpi/scpi_status.h"

#include <cstring>

namespace {

// Leaves room for the standard text and one separator: "Data out of range" has 17 characters, so
// 255 - 18 = 237 remain for the detail.
std::string CleanDetail(int code, std::string_view detail) {
  const char* text = ScpiErrorText(code);
  const size_t room = kMaxErrorTextBytes - (text != nullptr ? std::strlen(text) + 1 : 0);
  std::string clean;
  for (const char c : detail) {
    if (clean.size() == room) break;
    clean += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return clean;
}

}  // namespace

void ScpiStatus::PushError(int code, std::string_view detail) {
  if (code == 0) return;
  events_ |= EventBitOf(code);
  if (count_ == kErrorQueueCapacity) {
    // With first_ at 5 and the ring full, the newest entry is at (5 + 32 - 1) % 32 = 4.
    ErrorEntry& newest = queue_[(first_ + count_ - 1) % kErrorQueueCapacity];
    if (newest.code != static_cast<int>(ScpiError::kQueueOverflow)) {
      newest = {static_cast<int>(ScpiError::kQueueOverflow), {}};
      events_ |= EventBitOf(newest.code);
    }
    return;
  }
  queue_[(first_ + count_) % kErrorQueueCapacity] = {code, CleanDetail(code, detail)};
  ++count_;
}

ErrorEntry ScpiStatus::PopError() {
  if (count_ == 0) return {};
  ErrorEntry entry = std::move(queue_[first_]);
  queue_[first_] = {};
  first_ = (first_ + 1) % kErrorQueueCapacity;
  --count_;
  return entry;
}

uint8_t ScpiStatus::TakeEvents() {
  const uint8_t events = events_;
  events_ = 0;
  return events;
}

uint8_t ScpiStatus::StatusByte(bool answerWaiting) const {
  uint8_t status = 0;
  if (count_ > 0) status |= kStbErrorQueue;
  if ((questionableEvents_ & questionableEnable_) != 0) status |= kStbQuestionable;
  if (answerWaiting) status |= kStbMessageAvailable;
  if ((events_ & enable_) != 0) status |= kStbEventSummary;
  if ((operationEvents_ & operationEnable_) != 0) status |= kStbOperation;
  // Must come last, as it sums the bits gathered above.
  if ((status & serviceEnable_) != 0) status |= kStbMasterSummary;
  return status;
}

void ScpiStatus::NoteConditions(uint16_t operation, uint16_t questionable) {
  // Only bits going from 0 to 1 latch: after 0b01, a look at 0b11 adds 0b10. The old conditions
  // are therefore compared before they are replaced.
  operationEvents_ |= operation & ~operationCondition_;
  questionableEvents_ |= questionable & ~questionableCondition_;
  operationCondition_ = operation;
  questionableCondition_ = questionable;
}

uint16_t ScpiStatus::TakeOperationEvents() {
  const uint16_t events = operationEvents_;
  operationEvents_ = 0;
  return events;
}

uint16_t ScpiStatus::TakeQuestionableEvents() {
  const uint16_t events = questionableEvents_;
  questionableEvents_ = 0;
  return events;
}

void ScpiStatus::Preset() {
  operationEnable_ = 0;
  questionableEnable_ = 0;
}

// The conditions stay, so one that is still on does not latch again at the next look.
void ScpiStatus::Clear() {
  while (count_ > 0) PopError();
  first_ = 0;
  events_ = 0;
  operationEvents_ = 0;
  questionableEvents_ = 0;
}
