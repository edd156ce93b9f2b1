// Fuzzes the simulated board's nt786sim.cfg: any text parses without a
// crash, either into settings the board model can run on, whatever record
// it was given, or into one line that names the file and the line; CR LF
// line ends read as LF ones; and every accepted file can be described.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/sim_config.h"
#include "sim/sim_config_describe.h"
#include "sim/sim_config_read.h"

namespace {

constexpr const char* kFileName = "nt786sim.cfg";

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Finite(const SignalSpec& s) {
  return std::isfinite(s.volts) && std::isfinite(s.amplitude) && std::isfinite(s.hertz) && s.hertz >= 0;
}

void CheckAccepted(const SimConfig& c) {
  if (c.boardPresent) Check(c.address <= 65532);
  Check(c.calibrationMs <= 24u * 3600 * 1000);
  Check(std::isfinite(c.noiseUv) && c.noiseUv >= 0 && c.noiseUv <= 1e7);
  Check(c.trace >= 0 && c.trace <= 2);
  for (const SignalSpec& s : c.inputs) Check(Finite(s));
  if (c.digitalInput == DigitalInputMode::kFile) Check(!c.digitalPath.empty());
  const std::string described = DescribeSimConfig(c);
  Check(described.rfind("address ", 0) == 0);
  Check(described.find("\ntrace " + std::to_string(c.trace)) != std::string::npos);
}

// "nt786sim.cfg line N: what", on one line.
void CheckRefused(const std::string& error) {
  const std::string prefix = std::string(kFileName) + " line ";
  Check(error.rfind(prefix, 0) == 0);
  size_t at = prefix.size();
  Check(at < error.size() && error[at] >= '1' && error[at] <= '9');
  while (at < error.size() && error[at] >= '0' && error[at] <= '9') ++at;
  Check(error.compare(at, 2, ": ") == 0 && error.size() > at + 2);
  Check(error.find('\n') == std::string::npos);
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SimConfig config;
  std::string error;
  const bool accepted = ParseSimConfig(text, kFileName, config, error);
  if (accepted) {
    CheckAccepted(config);
  } else {
    CheckRefused(error);
  }

  // The outcome is the text's alone, not the record's it was given.
  SimConfig other;
  other.boardPresent = false;
  other.clock = SimClock::k224kHz;
  other.calibrationMs = 7;
  other.trace = 2;
  other.inputs[5].kind = SignalKind::kSine;
  other.inputs[5].hertz = 3;
  other.digitalInput = DigitalInputMode::kFile;
  other.digitalPath = "elsewhere";
  std::string otherError;
  Check(ParseSimConfig(text, kFileName, other, otherError) == accepted);
  if (accepted) {
    Check(DescribeSimConfig(other) == DescribeSimConfig(config));
  } else {
    Check(otherError == error);
  }

  // A file written with CR LF line ends reads the same.
  SimConfig crlf;
  std::string crlfError;
  Check(ParseSimConfig(WithCrLf(text), kFileName, crlf, crlfError) == accepted);
  if (accepted) {
    Check(DescribeSimConfig(crlf) == DescribeSimConfig(config));
  } else {
    Check(crlfError == error);
  }
  return 0;
}
