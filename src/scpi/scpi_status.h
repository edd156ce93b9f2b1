// The IEEE 488.2 status model of one instrument: the error queue, the
// Standard Event Status Register with its enable mask, SCPI's OPERation and
// QUEStionable event registers with theirs, and the status byte with its
// service request enable mask.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scpi/scpi_errors.h"

inline constexpr size_t kErrorQueueCapacity = 32;
// SCPI's longest error string, quotes aside; longer details are cut.
inline constexpr size_t kMaxErrorTextBytes = 255;

// Status byte bits (*STB?).
inline constexpr uint8_t kStbErrorQueue = 1u << 2;        // EAV: the error queue is not empty
inline constexpr uint8_t kStbQuestionable = 1u << 3;      // QUES's events & its enable mask
inline constexpr uint8_t kStbMessageAvailable = 1u << 4;  // MAV: an answer waits to be sent
inline constexpr uint8_t kStbEventSummary = 1u << 5;      // ESB: ESR & ESE is not 0
inline constexpr uint8_t kStbMasterSummary = 1u << 6;     // MSS: the other bits & *SRE
inline constexpr uint8_t kStbOperation = 1u << 7;         // OPER's events & its enable mask

struct ErrorEntry {
  int code = 0;
  std::string detail;  // printable ASCII, may be empty
};

class ScpiStatus {
 public:
  // Sets the error's event bit (even when the queue has no room for it) and
  // queues it, oldest first. With the queue full, its newest entry becomes
  // -350 "Queue overflow" and later errors are dropped until one is read.
  // Code 0 does nothing. The detail is kept as printable ASCII, cut so that
  // text and detail fit kMaxErrorTextBytes.
  void PushError(int code, std::string_view detail = {});
  void PushError(ScpiError code, std::string_view detail = {}) { PushError(static_cast<int>(code), detail); }
  // The oldest entry, taken from the queue; {0, ""} when it is empty.
  ErrorEntry PopError();
  size_t ErrorCount() const { return count_; }

  // Sets event bits directly (OPC after *OPC, PON at start-up).
  void SetEvents(uint8_t bits) { events_ |= bits; }
  // *ESR?: the register, which reading clears.
  uint8_t TakeEvents();
  uint8_t Events() const { return events_; }
  void SetEventEnable(uint8_t mask) { enable_ = mask; }
  uint8_t EventEnable() const { return enable_; }
  // *SRE: bit 6 of the mask is ignored, as MSS sums the others.
  void SetServiceEnable(uint8_t mask) { serviceEnable_ = mask & ~kStbMasterSummary; }
  uint8_t ServiceEnable() const { return serviceEnable_; }
  // *STB?. answerWaiting: the server holds an answer not yet sent, as the
  // earlier queries of the same line have (MAV).
  uint8_t StatusByte(bool answerWaiting) const;

  // SCPI's OPERation and QUEStionable registers: the condition as it is
  // now, given at each look; a bit that comes on (and one set directly)
  // latches in the event register until it is read or cleared.
  void NoteConditions(uint16_t operation, uint16_t questionable);
  void SetOperationEvents(uint16_t bits) { operationEvents_ |= bits; }
  uint16_t TakeOperationEvents();
  uint16_t TakeQuestionableEvents();
  void SetOperationEnable(uint16_t mask) { operationEnable_ = mask; }
  uint16_t OperationEnable() const { return operationEnable_; }
  void SetQuestionableEnable(uint16_t mask) { questionableEnable_ = mask; }
  uint16_t QuestionableEnable() const { return questionableEnable_; }
  // STATus:PRESet: both enable masks to 0.
  void Preset();

  // *CLS: empties the error queue and clears every event register; the
  // enable masks stay.
  void Clear();

 private:
  std::array<ErrorEntry, kErrorQueueCapacity> queue_{};
  size_t first_ = 0;
  size_t count_ = 0;
  uint8_t events_ = 0;
  uint8_t enable_ = 0;
  uint8_t serviceEnable_ = 0;
  uint16_t operationCondition_ = 0;
  uint16_t operationEvents_ = 0;
  uint16_t operationEnable_ = 0;
  uint16_t questionableCondition_ = 0;
  uint16_t questionableEvents_ = 0;
  uint16_t questionableEnable_ = 0;
};
