// Each choice is written with its word from the tables of sim_config.h, so
// the log reads as the file would.
#include "sim/sim_config_describe.h"

#include <sstream>

// Builds the log text by adding each setting to one stream, in the order of the struct's fields,
// and returns it whole. Values that were left out of the file appear too, as defaults or as
// derived from the clock. An argument such as the count of after is written only when its mode is
// the chosen one.
std::string DescribeSimConfig(const SimConfig& c) {
  std::ostringstream out;
  if (c.boardPresent)
    out << "address " << c.address << " (ports " << c.address << ".." << c.address + kBoardPorts - 1 << ")\n";
  else
    out << "address none\n";
  out << "clock " << ClockName(c.clock) << " (" << ConversionRate(c.clock) << " results/s, settling "
      << SettlingMs(c.clock) << " ms)\n";
  out << "calibration_ms " << c.calibrationMs << "\n";
  out << "noise_uv " << c.noiseUv << "\n";
  out << "seed " << c.seed << "\n";
  // Runs of inputs with one signal share a line: "input.6..15 dc 0".
  auto same = [](const SignalSpec& a, const SignalSpec& b) {
    return a.kind == b.kind && a.volts == b.volts && a.amplitude == b.amplitude && a.hertz == b.hertz &&
           a.voltsPerHour == b.voltsPerHour;
  };
  // The loop has no step of its own: i jumps to last + 1, so each input falls in exactly one run.
  // With only inputs 3 and 4 set alike, i goes 0, 3, 5.
  for (int i = 0; i < kSimInputs;) {
    int last = i;
    while (last + 1 < kSimInputs && same(c.inputs[last + 1], c.inputs[i])) ++last;
    const SignalSpec& s = c.inputs[i];
    out << "input." << i;
    if (last > i) out << ".." << last;
    out << " " << NameOf(kSignalNames, s.kind);
    // The numbers stand in the order ParseSignal takes them, the level last.
    if (s.kind == SignalKind::kDc)
      out << " " << s.volts << "\n";
    else if (s.kind == SignalKind::kRamp)
      out << " " << s.voltsPerHour << " " << s.volts << "\n";
    else
      out << " " << s.amplitude << " " << s.hertz << " " << s.volts << "\n";
    i = last + 1;
  }
  out << "digital_input " << NameOf(kDigitalInputNames, c.digitalInput);
  if (c.digitalInput == DigitalInputMode::kAfter) out << " " << c.digitalAfter;
  if (c.digitalInput == DigitalInputMode::kFile) out << " " << c.digitalPath;
  out << "\n";
  out << "fault " << NameOf(kFaultNames, c.fault);
  if (c.fault == FaultMode::kStopAfter) out << " " << c.stopAfter;
  out << "\n";
  out << "trace " << c.trace;
  return out.str();
}
