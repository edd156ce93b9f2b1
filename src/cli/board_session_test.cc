// The board's preparation that every command shares, on a scripted board
// and the fake clock, so that a calibration that never ends fails in fake
// time: 200 ready waits of 500 ms would take 100 s on a real clock.
#include "cli/board_session.h"

#include <gtest/gtest.h>

#include "board/model786.h"
#include "board/testing/fake_clock.h"
#include "board/testing/port_double.h"
#include "cli/cli_report.h"

namespace {

// An address no other test of this program prepares, since preparing
// takes the board's lock for the rest of the process.
constexpr uint32_t kBase = 600;

// Found as a board answers detection, then busy for ever once a
// calibration command (bit 5) was written: its first phase never ends.
class NeverCalibrates {
 public:
  NeverCalibrates() {
    port_.SetLogging(false);
    port_.SetWriteObserver([this](uint32_t port, uint32_t value) {
      if (port == kBase + kHoldPort) hold_ = value;
      if (port == kBase + kControlPort && (value & 0x20) != 0) calibrating_ = true;
    });
    port_.SetReader([this](uint32_t port) -> uint8_t {
      if (port != kBase + kStatusPort) return 255;
      return hold_ == 1 || calibrating_ ? kStatusBusy | kStatusDigitalInput : kStatusDigitalInput;
    });
  }

 private:
  PortDouble port_;
  uint32_t hold_ = 0;
  bool calibrating_ = false;
};

TEST(PrepareBoard, ACalibrationThatNeverEndsIsAnErrorThatSaysSo) {
  NeverCalibrates board;
  FakeClock clock(1000);
  Configuration cfg;
  cfg.adcAddress = kBase;
  testing::internal::CaptureStderr();
  const int status = PrepareBoard("info", cfg);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kExitError);
  EXPECT_NE(err.find("adc786 info: the board at address 600 did not finish its calibration"), std::string::npos)
      << err;
  // The 200 ready waits of 500 ms ran out on the fake clock.
  EXPECT_GE(clock.NowMicros(), 100'000'000u);
}

}  // namespace
