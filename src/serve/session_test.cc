// A client's session without a socket: answers joined and ended as whole
// lines, messages in any chunks, bad bytes and overlong lines refused
// alone, unsent answers holding back further input without losing any, and
// a line never ended never carried out; a command that waits for the run
// holding what comes after it, with an ABORt seen ahead.
#include "serve/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instrument/testing/no_run_source.h"
#include "support/error_queue.h"

namespace {

struct SteadyBoard : InstrumentBoard {
  bool Find(uint32_t) override { return true; }
  bool Calibrate(Configuration&) override { return true; }
  void Select(const Configuration&, uint32_t) override {}
  void Settle(const Configuration&) override {}
  // A quarter of the channel code keeps expected answers exact: code 1 reads 0.25 and code 2 reads
  // 0.5, both without rounding in a double.
  double Read(Configuration& cfg) override { return cfg.channelCode / 4.0; }
};

class SessionTest : public ::testing::Test {
 protected:
  SteadyBoard board;
  NoRunSource runs;
  // Declaration order matters: the instrument is built on the board and the run source, and the
  // session keeps a reference to the instrument, so each must be built before, and destroyed
  // after, what uses it.
  Instrument instrument{board, runs, Configuration()};
  Session session{instrument};
  void SetUp() override { instrument.Status().Clear(); }

  // Everything unsent, taken as the socket would take it.
  std::string TakeUnsent(Session& from) {
    // The copy must come before Sent: Unsent is a view into the session's output buffer, which
    // Sent clears or shifts.
    std::string taken(from.Unsent());
    from.Sent(taken.size());
    return taken;
  }
  std::string TakeUnsent() { return TakeUnsent(session); }
  std::vector<std::string> Errors() { return DrainErrors(instrument.Status()); }
};

TEST_F(SessionTest, TheAnswersOfALineGoOutAsOneLine) {
  session.Receive("*ESE 4;*ESE?;MEAS? (@2);:SYST:ERR:COUN?\n");
  EXPECT_EQ(TakeUnsent(), "4;+5.0000000E-01;0\n");
  session.Receive("*ESE 5\n\n  \n");
  EXPECT_EQ(TakeUnsent(), "") << "set commands and blank lines answer nothing";
  // An empty answer alone leaves just the newline; between two counts of 0 it leaves two adjacent
  // separators, "0;;0".
  session.Receive("DATA:REM? 1\nDATA:POIN?;:DATA:REM? 1;:DATA:POIN?\n");
  EXPECT_EQ(TakeUnsent(), "\n0;;0\n") << "an empty field still ends its line";
}

TEST_F(SessionTest, MessagesArriveInAnyChunks) {
  const std::string text = "*ESE 9\r\n*ESE?\r\nMEAS? (@1);\n*ESE?";
  // One byte per call splits even "\r" from "\n". The last *ESE? has no newline yet, so it stays
  // in the splitter until the next Receive ends it.
  for (const char c : text) session.Receive(std::string_view(&c, 1));
  EXPECT_EQ(TakeUnsent(), "9\n+2.5000000E-01\n");
  session.Receive("\n");
  EXPECT_EQ(TakeUnsent(), "9\n");
}

TEST_F(SessionTest, TheHeaderPathHoldsWithinOneLine) {
  // COUN follows TRIG:TIM on its line, so it is taken under TRIG. The second line starts again at
  // the root, where COUN? is unknown; the full header on the third still finds the 5.
  session.Receive("TRIG:TIM 2;COUN 5;COUN?\nCOUN?\nTRIG:COUN?\n");
  EXPECT_EQ(TakeUnsent(), "5\n5\n");
  EXPECT_EQ(Errors(), (std::vector<std::string>{"-113,\"Undefined header;COUN?\""}));
}

TEST_F(SessionTest, BadBytesAndOverlongLinesAreRefusedAloneAndServingGoesOn) {
  // The length 9 is given because a plain C string would end at the leading zero byte.
  session.Receive(std::string("\x00\xff*IDN?\x01\n", 9));
  session.Receive(std::string(kMaxMessageBytes + 10, 'A') + "\n");
  session.Receive("*ESE 300\nFOO:BAR?\n*ESE? 1\n*ESE?\n");
  EXPECT_EQ(TakeUnsent(), "0\n");
  const std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0].rfind("-101,", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], "-363,\"Input buffer overrun;a line above 64 KiB\"");
  EXPECT_EQ(errors[2], "-222,\"Data out of range;0 to 255\"");
  EXPECT_EQ(errors[3], "-113,\"Undefined header;FOO:BAR?\"");
  EXPECT_EQ(errors[4], "-108,\"Parameter not allowed\"");
}

// The line cap's exact edge: 65,536 bytes before the "\n" (or "\r\n") are
// carried out, 65,537 are refused with -363 and nothing of them runs.
TEST_F(SessionTest, TheLineCapsEdgeIsExact) {
  for (const char* end : {"\n", "\r\n"}) {
    for (const size_t length : {kMaxMessageBytes, kMaxMessageBytes + 1}) {
      std::string line = "*ESE 5;*ESE?";
      line += std::string(length - line.size(), ' ');
      // The closing *ESE 0 puts the register back for the next turn. The 12 characters of commands
      // are padded with blanks, 65,524 of them for the 65,536-byte line, which adds no unit to it.
      session.Receive(line + end + "*ESE 0\n");
      const bool kept = length <= kMaxMessageBytes;
      EXPECT_EQ(TakeUnsent(), kept ? "5\n" : "") << length << (end[0] == '\r' ? " with \\r" : "");
      EXPECT_EQ(Errors(), kept ? std::vector<std::string>{}
                               : std::vector<std::string>{"-363,\"Input buffer overrun;a line above 64 KiB\""})
          << length;
    }
  }
}

TEST_F(SessionTest, UnsentAnswersHoldBackInputAndNoneIsLost) {
  const size_t lines = 100000;
  std::string flood;
  for (size_t i = 0; i < lines; ++i) flood += "*ESE?;*ESE?;*ESE?;*ESE?\n";
  // A line answers "0;0;0;0\n", 8 bytes, so the flood is worth 800,000 bytes. Work stops at the
  // bound of 262,144 after 32,768 lines and keeps the other lines in the input buffer.
  session.Receive(flood);
  EXPECT_FALSE(session.WantsInput()) << "the client has read nothing yet";
  size_t answers = 0;
  size_t largest = 0;
  // Taking the answers does not resume the work; the Work call below does. The limit of 1000
  // rounds turns a session that never catches up into a failed test instead of an endless loop.
  for (int round = 0; round < 1000 && !session.WantsInput(); ++round) {
    largest = std::max(largest, session.Unsent().size());
    const std::string taken = TakeUnsent();
    answers += static_cast<size_t>(std::count(taken.begin(), taken.end(), '\n'));
    EXPECT_EQ(taken.find_first_not_of("0;\n"), std::string::npos);
    session.Work();
  }
  answers += static_cast<size_t>(std::count(session.Unsent().begin(), session.Unsent().end(), '\n'));
  EXPECT_EQ(answers, lines);
  // The bound is checked between messages, not within one, so a line begun just below it may run
  // over by its own 8 bytes.
  EXPECT_LE(largest, kUnsentAnswerBound + 8);
  EXPECT_TRUE(session.WantsInput());
}

TEST_F(SessionTest, StatusByteSeesAnswersNotYetSent) {
  session.Receive("*STB?\n");
  EXPECT_EQ(TakeUnsent(), "0\n");
  // Both queries arrive in one Receive, so the answer to *IDN? is still unsent when *STB? runs; 16
  // is bit 4, message available.
  session.Receive("*IDN?\n*STB?\n");
  const std::string both = TakeUnsent();
  EXPECT_EQ(both.substr(both.find('\n') + 1), "16\n");
}

TEST_F(SessionTest, ALineNeverEndedIsNeverCarriedOut) {
  {
    Session gone(instrument);
    gone.Receive("*ESE 7;*ESE?");
    EXPECT_EQ(gone.Unsent(), "");
  }
  session.Receive("*ESE?\n");
  EXPECT_EQ(TakeUnsent(), "0\n") << "the next client starts afresh";
}

TEST_F(SessionTest, KeepGoingEndsTheSessionBetweenUnits) {
  int asked = 0;
  // The first unit runs unasked. The first question, before *ESE 2, gets true and the second,
  // before *ESE 3, gets false, so the register stays at 2, which the other session reads from the
  // shared instrument.
  Session stopping(instrument, [&] { return ++asked < 2; });
  stopping.Receive("*ESE 1;*ESE 2;*ESE 3;*ESE 4\n*ESE 5\n");
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(stopping.Ended());
  EXPECT_FALSE(stopping.WantsInput());
  session.Receive("*ESE?\n");
  EXPECT_EQ(TakeUnsent(), "2\n");
}

// A run that goes on until the test ends it (or an ABORt does).
struct ManualRuns : RunSource {
  bool running = false;
  int aborts = 0;
  bool Start(const RunRequest&, std::string&) override { return running = true; }
  void Abort() override {
    // Counts just the aborts that ended a run, so a repeated ABORt does not raise the number.
    if (running) ++aborts;
    running = false;
  }
  bool Running() const override { return running; }
  bool Finished() const override { return !running; }
  bool EndedByInput() const override { return false; }
  RunOutcome LastEnd() const override { return running ? RunOutcome{} : RunOutcome{RunEnd::kComplete, 1}; }
  uint64_t ReadingsWaiting() const override { return 0; }
  void TakeReadings(uint64_t, std::vector<double>&) override {}
  void CopyReadings(uint64_t, std::vector<double>&) const override {}
  void Discard() override { Abort(); }
};

class WaitingSessionTest : public ::testing::Test {
 protected:
  SteadyBoard board;
  ManualRuns runs;
  Instrument instrument{board, runs, Configuration()};
  Session session{instrument};
  std::string TakeUnsent() {
    std::string taken(session.Unsent());
    session.Sent(taken.size());
    return taken;
  }
};

TEST_F(WaitingSessionTest, OperationCompleteHoldsWhatComesAfterItUntilTheRunEnds) {
  session.Receive("ROUT:SCAN (@0);:TRIG:TIM 1;:INIT;*ESE 1;*ESE?;*OPC?;*ESE?\n*ESE 2;*WAI;*ESE?\n*ESE?\n");
  EXPECT_TRUE(runs.running);
  EXPECT_TRUE(session.Waiting());
  EXPECT_EQ(TakeUnsent(), "1") << "the answers before *OPC? go out, its line stays open";
  EXPECT_TRUE(session.WantsInput()) << "it reads on, to see an ABORt";
  session.Receive("*ESE 9\n");
  // With the run still going, Work tries the held line again and must leave everything as it is.
  session.Work();
  EXPECT_EQ(TakeUnsent(), "");
  runs.running = false;
  session.Work();
  EXPECT_FALSE(session.Waiting());
  // The held line goes on with its separator: ";1" answers *OPC?, ";1" the *ESE? after it. The
  // *ESE 9 received meanwhile runs last and shows in the next check.
  EXPECT_EQ(TakeUnsent(), ";1;1\n2\n2\n");
  // *WAI waits in the same way.
  session.Receive("INIT;*WAI;*ESE?\n");
  EXPECT_TRUE(session.Waiting());
  EXPECT_EQ(TakeUnsent(), "");
  runs.running = false;
  session.Work();
  EXPECT_EQ(TakeUnsent(), "9\n");
}

TEST_F(WaitingSessionTest, AnAbortThatComesWhileItWaitsIsCarriedOutAtOnce) {
  session.Receive("ROUT:SCAN (@0);:TRIG:TIM 1;:INIT;*OPC?\n*ESE 4\n");
  ASSERT_TRUE(session.Waiting());
  session.Receive("*ESE?;:AB");
  EXPECT_TRUE(runs.running) << "half a line is not looked at";
  session.Receive("OR\n");
  EXPECT_FALSE(runs.running);
  // The same Receive also carries out the held lines, so the ABORt has been met a second time by
  // now, with no run left to count.
  EXPECT_EQ(runs.aborts, 1);
  session.Work();
  EXPECT_EQ(TakeUnsent(), "1\n4\n") << "then everything in order, the ABORt again with nothing to end";
  EXPECT_FALSE(session.Waiting());
}

TEST_F(WaitingSessionTest, TheLookAheadIsBounded) {
  session.Receive("ROUT:SCAN (@0);:TRIG:TIM 1;:INIT;*OPC?\n");
  ASSERT_TRUE(session.Waiting());
  // At 6 bytes a line, the loop below ends after 10,923 lines: 65,538 bytes reach the look-ahead
  // bound of 65,536.
  const std::string line = "*ESE?\n";
  while (session.WantsInput()) session.Receive(line);
  EXPECT_EQ(session.Unsent(), "") << "nothing carried out behind *OPC?";
  runs.running = false;
  session.Work();
  EXPECT_FALSE(session.Waiting());
  EXPECT_EQ(TakeUnsent().substr(0, 4), "1\n0\n");
}

TEST_F(WaitingSessionTest, AnAbortLaterOnTheSameLineIsCarriedOutAtOnce) {
  for (const char* line : {"*OPC?;:ABOR\n", "*OPC?;ABOR;*ESE?\n", "*WAI;*ESE?;:ABORt\n"}) {
    session.Receive("ROUT:SCAN (@0);:TRIG:TIM 1;:INIT\n");
    ASSERT_TRUE(runs.running);
    // The ABORt is in the line already being carried out, so AbortAhead finds it, not the look
    // through later input; the line then finishes within this one Receive.
    session.Receive(line);
    EXPECT_FALSE(runs.running) << line;
    EXPECT_FALSE(session.Waiting()) << line;
    EXPECT_NE(TakeUnsent(), "") << line;
  }
}

TEST_F(WaitingSessionTest, ReadWaitsForItsRunAndAnswersOnlyItsReadings) {
  // READ? starts the run itself, without INIT, and then holds the rest of its line and the next
  // line.
  session.Receive("ROUT:SCAN (@0);:TRIG:TIM 1;:READ?;*ESE?\n*ESE?\n");
  EXPECT_TRUE(runs.running);
  EXPECT_TRUE(session.Waiting());
  EXPECT_EQ(TakeUnsent(), "");
  runs.running = false;
  session.Work();
  EXPECT_EQ(TakeUnsent(), ";0\n0\n") << "no readings: an empty element, then the rest in order";
}

}  // namespace
