// Results complete on a fixed grid, result k at start + k/rate, whatever the
// program does; a port access only works out how many came since the last one.
// A result that completes while the one before it waits unlatched replaces it
// and counts as an overrun. Latching (hold 1) takes the waiting result out, so
// one that completes during the few microseconds of a hold waits for the
// release instead of being lost.
#include "sim/sim_board.h"

#include <sys/stat.h>

#include <cmath>

#include "board/model786.h"
#include "sim/sim_signal.h"

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr uint64_t kFileCheckUs = 50000;

// Completion time of result k of the current grid (k >= 1), rounded up.
uint64_t CompletionUs(const SimBoard& b, uint64_t k) {
  return b.gridStartUs + (k * kMicrosPerSecond + b.rate - 1) / b.rate;
}

bool Stopped(const SimBoard& b) {
  return b.config.fault == FaultMode::kStopAfter && b.taken >= b.config.stopAfter;
}

void Complete(SimBoard& b, uint64_t atUs, uint64_t count) {
  b.overruns += b.pending ? count : count - 1;
  b.conversions += count;
  double volts = NoiselessVolts(b, atUs) + b.config.noiseUv * 1e-6 * GaussianSample(b.config.seed, b.conversions);
  b.pendingCode = CodeForVolts(volts, (b.control & kBipolarRange) != 0);
  b.pending = true;
}

bool DigitalInputActive(SimBoard& b, uint64_t nowUs) {
  switch (b.config.digitalInput) {
    case DigitalInputMode::kOff:
      return false;
    case DigitalInputMode::kOn:
      return true;
    case DigitalInputMode::kAfter:
      return b.taken >= b.config.digitalAfter;
    case DigitalInputMode::kFile:
      if (!b.fileChecked || nowUs - b.fileCheckUs >= kFileCheckUs) {
        struct stat st;
        b.fileSeen = stat(b.config.digitalPath.c_str(), &st) == 0;
        b.fileChecked = true;
        b.fileCheckUs = nowUs;
      }
      return b.fileSeen;
  }
  return false;
}

void WriteControl(SimBoard& b, uint64_t nowUs, uint8_t value) {
  uint8_t newInput = value & kInputBits;
  if (newInput != b.input) {
    b.startVolts = NoiselessVolts(b, nowUs);
    b.changeUs = nowUs;
    b.input = newInput;
  }
  b.control = value;
  if (!b.held) return;
  const bool command = (value & kCalibrationCommand) != 0;
  const bool pulse = (value & kCalibrationPulse) != 0;
  if (command && pulse) b.pulseHigh = true;
  if (command && !pulse && b.pulseHigh) b.pulseDone = true;
}

void WriteHold(SimBoard& b, uint64_t nowUs, bool hold) {
  if (hold) {
    if (!b.held) b.pulseHigh = b.pulseDone = false;
    b.held = true;
    if (b.pending) {
      b.latchedCode = b.pendingCode;
      b.latchedUntaken = true;
      b.pending = false;
    }
    return;
  }
  if (!b.held) return;  // a 0 after a 0 releases nothing
  b.held = false;
  if (!b.pulseDone) return;
  // A calibration pulse during the hold: the phase starts now, the board is
  // busy through it and converts nothing.
  b.pulseDone = b.pulseHigh = false;
  b.inPhase = true;
  b.phase = (b.control & kFirstCalibrationPhase) != 0 ? 1 : 2;
  b.phaseEndUs = nowUs + uint64_t{b.config.calibrationMs} * 1000 / 2;
  b.pending = false;
}

}  // namespace

void ResetBoard(SimBoard& board, const SimConfig& config) {
  board = SimBoard{};
  board.config = config;
  board.rate = ConversionRate(config.clock);
  board.tauSeconds = SettlingMs(config.clock) / 1000.0 / 14.0;
  board.startVolts = SignalVolts(config.inputs[0], 0);  // input 0 has long settled
}

double NoiselessVolts(const SimBoard& b, uint64_t nowUs) {
  double t = nowUs / 1e6;
  double target = SignalVolts(b.config.inputs[b.input], t);
  if (nowUs < b.changeUs) return target;
  double age = (nowUs - b.changeUs) / 1e6;
  if (age > 40 * b.tauSeconds) return target;
  double fromAtChange = b.startVolts - SignalVolts(b.config.inputs[b.input], b.changeUs / 1e6);
  return target + fromAtChange * std::exp(-age / b.tauSeconds);
}

void AdvanceBoard(SimBoard& b, uint64_t nowUs) {
  if (b.inPhase) {
    if (b.config.fault == FaultMode::kCalibrationFails || nowUs < b.phaseEndUs) return;
    // The phase ends with a result ready, and the grid starts again from there.
    b.inPhase = false;
    b.gridStartUs = b.phaseEndUs;
    b.gridDone = 0;
    if (!Stopped(b)) Complete(b, b.phaseEndUs, 1);
  }
  if (Stopped(b) || nowUs <= b.gridStartUs) return;
  uint64_t done = (nowUs - b.gridStartUs) * b.rate / kMicrosPerSecond;
  if (done <= b.gridDone) return;
  uint64_t fresh = done - b.gridDone;
  b.gridDone = done;
  Complete(b, CompletionUs(b, done), fresh);
}

bool BoardRead(SimBoard& b, uint64_t nowUs, uint32_t port, uint8_t& value) {
  if (b.config.fault == FaultMode::kReadFails) return false;
  uint32_t offset = port - b.config.address;
  if (!b.config.boardPresent || port < b.config.address || offset >= kBoardPorts) {
    value = 255;
    return true;
  }
  AdvanceBoard(b, nowUs);
  switch (offset) {
    case kControlPort:
      value = b.latchedCode & 0xFF;
      if (b.held && b.latchedUntaken) {
        b.latchedUntaken = false;
        ++b.taken;
        if (Stopped(b)) b.pending = false;  // not even one that came during the hold
      }
      break;
    case kHoldPort:
      value = (b.latchedCode >> 8) & 0xFF;
      break;
    case kHighPort:
      value = (b.latchedCode >> 16) & 0x0F;
      break;
    default:
      value = (b.held || !b.pending) ? kStatusBusy : 0;
      if (!DigitalInputActive(b, nowUs)) value |= kStatusDigitalInput;
      break;
  }
  return true;
}

void BoardWrite(SimBoard& b, uint64_t nowUs, uint32_t port, uint32_t value) {
  uint32_t offset = port - b.config.address;
  if (!b.config.boardPresent || port < b.config.address || offset >= kBoardPorts) return;
  AdvanceBoard(b, nowUs);
  if (offset == kControlPort) WriteControl(b, nowUs, value & 0xFF);
  if (offset == kHoldPort) WriteHold(b, nowUs, (value & 0xFF) != 0);
}
