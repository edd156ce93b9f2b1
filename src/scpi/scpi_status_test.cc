// The status model: the bounded error queue and its overflow, the event
// bits each class of error sets, the enable mask, the status byte, *CLS.
#include "scpi/scpi_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Empties the queue it is given, so a test that needs the queue afterwards passes a copy.
std::vector<int> DrainCodes(ScpiStatus& status) {
  std::vector<int> codes;
  while (status.ErrorCount() > 0) codes.push_back(status.PopError().code);
  return codes;
}

TEST(ErrorQueue, EmptyQueueAnswersNoError) {
  ScpiStatus status;
  const ErrorEntry entry = status.PopError();
  EXPECT_EQ(entry.code, 0);
  EXPECT_EQ(entry.detail, "");
  EXPECT_EQ(status.ErrorCount(), 0u);
}

TEST(ErrorQueue, OldestFirstWithDetails) {
  ScpiStatus status;
  status.PushError(ScpiError::kUndefinedHeader, "FOO");
  status.PushError(ScpiError::kDataOutOfRange, "1 to 256");
  status.PushError(0);  // nothing
  EXPECT_EQ(status.ErrorCount(), 2u);
  const ErrorEntry first = status.PopError();
  EXPECT_EQ(first.code, -113);
  EXPECT_EQ(first.detail, "FOO");
  EXPECT_EQ(status.PopError().code, -222);
  EXPECT_EQ(status.PopError().code, 0);
}

// The codes run from -101 to -132. The first error beyond them turns -132 into -350, and the other
// 999 change nothing in the queue, so -101 to -131 and then -350 are expected.
TEST(ErrorQueue, HoldsThirtyTwoThenReplacesTheNewestWithQueueOverflow) {
  ScpiStatus status;
  for (int i = 1; i <= 32; ++i) status.PushError(-100 - i);
  EXPECT_EQ(status.ErrorCount(), 32u);
  std::vector<int> expected;
  for (int i = 1; i <= 31; ++i) expected.push_back(-100 - i);
  expected.push_back(-350);

  // Popping from a copy leaves the original full for the overflow below.
  ScpiStatus full = status;
  EXPECT_EQ(full.PopError().code, -101);  // 32 fit with no overflow
  for (int more = 0; more < 1000; ++more) status.PushError(ScpiError::kSyntaxError);
  EXPECT_EQ(status.ErrorCount(), 32u);
  ScpiStatus read = status;
  EXPECT_EQ(DrainCodes(read), expected);

  // Once there is room, errors queue again after the overflow mark.
  EXPECT_EQ(status.PopError().code, -101);
  // Reading -101 freed one place, so -109 goes in behind -350, which stays in the queue as an
  // ordinary entry.
  status.PushError(ScpiError::kMissingParameter);
  expected.erase(expected.begin());
  expected.push_back(-109);
  EXPECT_EQ(DrainCodes(status), expected);
}

TEST(ErrorQueue, DetailsStayPrintableAndWithinTheLongestErrorText) {
  ScpiStatus status;
  // The explicit length carries the NUL into the detail. Each unprintable byte becomes one "?",
  // while the quote is printable and stays.
  status.PushError(ScpiError::kDataOutOfRange, std::string("a\nb\0c\xff\"", 7));
  EXPECT_EQ(status.PopError().detail, "a?b?c?\"");
  // The queue overflows here, but only its newest entry is replaced; the one popped next is the
  // oldest and still has its detail, cut to 237 characters.
  for (int i = 0; i < 100; ++i) status.PushError(ScpiError::kDataOutOfRange, std::string(100000, 'x'));
  const ErrorEntry entry = status.PopError();
  EXPECT_EQ(entry.detail.size() + std::string("Data out of range;").size(), kMaxErrorTextBytes);
}

struct EventCase {
  int code;
  uint8_t bit;
};

TEST(EventStatus, EachErrorClassSetsItsBit) {
  // The codes sit at the edges of the classes: -199 is still a command error and -200 already an
  // execution error. A positive code counts as a device error, while -99 and -500 belong to no
  // class and set no bit.
  const std::vector<EventCase> cases = {
      {-100, kEsrCommandError},
      {-113, kEsrCommandError},
      {-199, kEsrCommandError},
      {-200, kEsrExecutionError},
      {-222, kEsrExecutionError},
      {-300, kEsrDeviceError},
      {-350, kEsrDeviceError},
      {-363, kEsrDeviceError},
      {101, kEsrDeviceError},
      {-410, kEsrQueryError},
      {-420, kEsrQueryError},
      {-99, 0},
      {-500, 0},
  };
  for (const EventCase& c : cases) {
    // A fresh status for each code, since event bits gather until they are read.
    ScpiStatus status;
    status.PushError(c.code);
    EXPECT_EQ(status.Events(), c.bit) << c.code;
  }
}

TEST(EventStatus, ReadingClearsAndBitsGather) {
  ScpiStatus status;
  status.PushError(ScpiError::kSyntaxError);
  status.PushError(ScpiError::kDataOutOfRange);
  status.SetEvents(kEsrOperationComplete);
  EXPECT_EQ(status.TakeEvents(), kEsrCommandError | kEsrExecutionError | kEsrOperationComplete);
  EXPECT_EQ(status.TakeEvents(), 0);
}

TEST(EventStatus, ErrorsBeyondAFullQueueStillSetTheirBits) {
  ScpiStatus status;
  for (int i = 0; i < 40; ++i) status.PushError(ScpiError::kSyntaxError);
  // Clears the bits of the 40 errors and of the overflow, so that what is read next comes from the
  // dropped error alone. It also shows that -350 sets its bit when it enters the queue, not again
  // for each error dropped after it.
  status.TakeEvents();
  status.PushError(ScpiError::kDataOutOfRange);  // dropped from the queue
  EXPECT_EQ(status.TakeEvents(), kEsrExecutionError);
}

TEST(EventStatus, OverflowSetsTheDeviceErrorBit) {
  ScpiStatus status;
  // The 33rd error is the first without room: it sets its own command error bit, and the -350 that
  // replaces the newest entry adds the device error bit.
  for (int i = 0; i < 33; ++i) status.PushError(ScpiError::kSyntaxError);
  EXPECT_EQ(status.TakeEvents(), kEsrCommandError | kEsrDeviceError);
}

TEST(StatusByte, SummarisesQueueEnabledEventsAndWaitingAnswers) {
  ScpiStatus status;
  EXPECT_EQ(status.StatusByte(false), 0);
  EXPECT_EQ(status.StatusByte(true), kStbMessageAvailable);
  status.PushError(ScpiError::kSyntaxError);
  EXPECT_EQ(status.StatusByte(false), kStbErrorQueue);  // CME is not enabled
  status.SetEventEnable(kEsrCommandError);
  EXPECT_EQ(status.StatusByte(false), kStbErrorQueue | kStbEventSummary);
  // The command error event is still latched; the summary bit goes out only because the mask no
  // longer selects it.
  status.SetEventEnable(kEsrExecutionError);
  EXPECT_EQ(status.StatusByte(false), kStbErrorQueue);
  status.SetEventEnable(0xff);
  // Reading the events drops the summary bit but not the queue bit, which lasts until the last
  // error is popped.
  status.TakeEvents();
  EXPECT_EQ(status.StatusByte(false), kStbErrorQueue);
  status.PopError();
  EXPECT_EQ(status.StatusByte(false), 0);
}

TEST(StatusByte, ClearEmptiesQueueAndEventsButKeepsTheMask) {
  ScpiStatus status;
  status.SetEventEnable(kEsrCommandError);
  // Overflows the queue first, so Clear has to empty a full ring and drop two kinds of event bits.
  for (int i = 0; i < 40; ++i) status.PushError(ScpiError::kSyntaxError);
  status.Clear();
  EXPECT_EQ(status.ErrorCount(), 0u);
  EXPECT_EQ(status.Events(), 0);
  EXPECT_EQ(status.EventEnable(), kEsrCommandError);
  EXPECT_EQ(status.StatusByte(false), 0);
  // The queue must work as new after Clear, with this error as its oldest entry.
  status.PushError(ScpiError::kMissingParameter);
  EXPECT_EQ(status.PopError().code, -109);
}

}  // namespace
