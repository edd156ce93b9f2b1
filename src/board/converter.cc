// Every port access here is one step of the board's handshake, so the order
// of the reads and writes matters as much as their values. The waits spin on
// 64-bit clocks with no sleep: a 32-bit counter may wrap, these never do.
#include "board/converter.h"

#include <algorithm>

#include "board/clock.h"
#include "board/clock_class.h"
#include "board/driver_binding.h"
#include "board/stop_request.h"

namespace {

constexpr uint64_t kDetectionMs = 10000;
constexpr int64_t kReadyTimeoutMs = 500;
constexpr int kCalibrationWaits = 200;  // ready waits per phase: about 100 s

// The busy test looks at the whole byte, as the board's firmware expects.
bool IsBusy(uint16_t status) { return status >= kStatusBusy; }

void WriteControl(uint32_t base, uint32_t value) { WritePortByte(base + kControlPort, value & 0xFF); }

// One calibration command: the bit-6 pulse between hold 1 and hold 0.
void SendCalibrationCommand(uint32_t base, uint32_t command) {
  WritePortByte(base + kHoldPort, 1);
  WriteControl(base, command);
  WriteControl(base, command + kCalibrationPulse);
  WriteControl(base, command);
  WritePortByte(base + kHoldPort, 0);
}

enum class Ready { kReady, kTimedOut, kStopped };

// The 500 ms ready wait. Only a wait that may last long listens to a stop
// request; a short one (a reading, a conversion) runs to its end.
Ready WaitReadyUnlessStopped(Configuration& cfg, uint32_t statusPort, bool stoppable) {
  const int64_t deadline = ElapsedClock() + kReadyTimeoutMs;
  while (ElapsedClock() < deadline) {
    if (stoppable && StopRequested()) return Ready::kStopped;
    const uint16_t status = ReadPortByte(statusPort);
    if (!IsBusy(status)) {
      cfg.digitalInput = (status & kStatusDigitalInput) != 0 ? 0 : 1;
      return Ready::kReady;
    }
  }
  return Ready::kTimedOut;
}

// A stop request ends the phase as its last time-out would, at once instead
// of up to 100 s later.
bool WaitCalibrationPhase(Configuration& cfg) {
  for (int i = 0; i < kCalibrationWaits; ++i) {
    const Ready ready = WaitReadyUnlessStopped(cfg, cfg.adcAddress + kStatusPort, true);
    if (ready == Ready::kReady) return true;
    if (ready == Ready::kStopped) return false;
  }
  return false;
}

}  // namespace

void SelectInput(const Configuration& cfg, uint32_t code) { WriteControl(cfg.adcAddress, cfg.polarity + code); }

uint32_t HoldAndReadCode(uint32_t base) {
  WritePortByte(base + kHoldPort, 1);
  const uint32_t high = ReadPortByte(base + kHighPort) & 15u;
  const uint32_t middle = ReadPortByte(base + kHoldPort);
  const uint32_t low = ReadPortByte(base + kControlPort);
  return high * 65536u + middle * 256u + low;
}

void ReleaseHold(uint32_t base) { WritePortByte(base + kHoldPort, 0); }

uint32_t ReadLatchedCode(uint32_t base) {
  const uint32_t code = HoldAndReadCode(base);
  ReleaseHold(base);
  return code;
}

bool IsValidAdcAddress(uint32_t address) {
  return address >= kFirstAdcAddress && address <= kLastAdcAddress &&
         (address - kFirstAdcAddress) % kAdcAddressStep == 0;
}

Detection FindBoard(uint32_t base) {
  const uint32_t status = base + kStatusPort;
  WritePortByte(base + kControlPort, kBipolarRange);
  WritePortByte(base + kHoldPort, 1);
  if (!IsBusy(ReadPortByte(status))) {
    // Ready while held: no board here. The hold is released all the same,
    // as every operation leaves it.
    WritePortByte(base + kHoldPort, 0);
    return Detection::kNotFound;
  }
  WritePortByte(base + kHoldPort, 0);
  const uint64_t deadline = TickCount() + kDetectionMs;
  while (TickCount() < deadline) {
    // A stopped search is a search that found nothing; the hold is released.
    if (StopRequested()) return Detection::kNotFound;
    if (!IsBusy(ReadPortByte(status))) break;
  }
  if (IsBusy(ReadPortByte(status))) return Detection::kNotFound;
  WritePortByte(base + kHoldPort, 0);
  return IsBusy(ReadPortByte(status)) ? Detection::kNotFound : Detection::kFound;
}

Calibration Calibrate(Configuration& cfg) {
  const uint32_t base = cfg.adcAddress;
  const uint32_t p = cfg.polarity;
  const uint64_t t0 = TickCount();
  SendCalibrationCommand(base, p + kCalibrationCommand + kFirstCalibrationPhase);
  if (!WaitCalibrationPhase(cfg)) return Calibration::kFailed;
  SendCalibrationCommand(base, p + kCalibrationCommand);
  if (!WaitCalibrationPhase(cfg)) return Calibration::kFailed;
  SelectInput(cfg, cfg.channelCode);
  // Kept in 32 bits like the settings field; the difference of the 64-bit
  // ticks is exact for any calibration that could ever end.
  cfg.calibrationTime = static_cast<uint32_t>(TickCount() - t0);
  return Calibration::kDone;
}

ReadyWait WaitReady(Configuration& cfg, uint32_t statusPort) {
  return WaitReadyUnlessStopped(cfg, statusPort, false) == Ready::kReady ? ReadyWait::kReady
                                                                         : ReadyWait::kTimedOut;
}

double ReadVolts(Configuration& cfg) {
  const uint32_t base = cfg.adcAddress;
  const uint32_t statusPort = base + kStatusPort;
  // The settings reader keeps averaging within 1..256; a zero that slipped
  // through still takes one conversion instead of dividing by zero, and the
  // 64-bit sum cannot overflow for any count.
  const uint32_t averaging = std::max<uint32_t>(cfg.averaging, 1);
  SelectInput(cfg, cfg.channelCode);
  if (WaitReady(cfg, statusPort) != ReadyWait::kReady) return kTimedOutVolts;
  uint64_t sum = 0;
  for (uint32_t n = 1;; ++n) {
    sum += ReadLatchedCode(base);
    if (n == averaging) break;
    if (WaitReady(cfg, statusPort) != ReadyWait::kReady) return kTimedOutVolts;
  }
  const double mean = static_cast<double>(sum) / static_cast<double>(averaging);
  return ReadingVolts(mean, cfg.polarity);
}

void WaitSettling(const Configuration& cfg) {
  const uint64_t settlingMs = ClockClassInfoFor(cfg.calibrationTime).settlingMs;
  // On the microsecond clock the wait lasts its full length and at most a
  // few microseconds more, wherever in a millisecond it starts.
  const uint64_t start = TickMicros();
  while (!FullMicrosPassed(start, settlingMs * 1000)) {
  }
}
