// Every key is checked in full: an unknown key, a second value for a key or
// a value with anything left over is an error, never silently ignored. Each
// choice's words are those of its table in sim_config.h.
#include "sim/sim_config_read.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace {

// The largest configuration read: far beyond any real one.
constexpr size_t kMaxConfigBytes = 1u << 20;

// The most of a line's text a failure quotes: the program shows the failure
// on its screen, where a whole long line would push everything else away.
constexpr size_t kMaxQuoted = 48;

// Control characters as a terminal screen shows them ("^[" for Esc, "^@"
// for NUL): text quoted from the file reaches the screen and standard error,
// where an escape sequence would act and a NUL would end the message.
std::string Visible(const std::string& text) {
  std::string shown;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += ch;
    }
  }
  return shown;
}

std::string Shortened(const std::string& text) {
  if (text.size() <= kMaxQuoted) return Visible(text);
  return Visible(text.substr(0, kMaxQuoted - 3)) + "...";
}

std::string Quoted(const std::string& text) { return "'" + Shortened(text) + "'"; }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t& out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  // Decimal, or hexadecimal with 0x: a leading 0 does not make it octal.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(s.c_str(), &end, hex ? 16 : 10);
  // The whole value, up to its size: a NUL inside it ends no number.
  if (errno != 0 || end != s.c_str() + s.size() || v > max) return false;
  out = v;
  return true;
}

bool ParseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = strtod(s.c_str(), &end);
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// The value the word names in its table; false for no word of it.
template <typename Enum, size_t N>
bool ValueNamed(const EnumName<Enum> (&names)[N], const std::string& word, Enum& value) {
  for (const EnumName<Enum>& n : names) {
    if (word == n.name) {
      value = n.value;
      return true;
    }
  }
  return false;
}

// Each key's parser: false with why filled in.
using KeyParser = bool (*)(const std::string& value, SimConfig& config, std::string& why);

bool ParseAddress(const std::string& value, SimConfig& c, std::string& why) {
  if (value == "none") {
    c.boardPresent = false;
    return true;
  }
  uint64_t port = 0;
  if (!ParseUnsigned(value, UINT64_MAX, port)) {
    why = "address must be a port number or none, not " + Quoted(value);
    return false;
  }
  if (port > 65535) {
    why = "port " + Shortened(value) + " is above 65535";
    return false;
  }
  if (port > 65536 - kBoardPorts) {
    why = "the board's four ports from " + Shortened(value) + " run past port 65535";
    return false;
  }
  c.boardPresent = true;
  c.address = static_cast<uint32_t>(port);
  return true;
}

bool ParseClock(const std::string& value, SimConfig& c, std::string& why) {
  for (const EnumName<SimClock>& n : kClockNames) {
    if (value.size() == std::strlen(n.name) && strcasecmp(value.c_str(), n.name) == 0) {
      c.clock = n.value;
      return true;
    }
  }
  why = "clock must be 3.58MHz, 895kHz or 224kHz, not " + Quoted(value);
  return false;
}

bool ParseCalibration(const std::string& value, SimConfig& c, std::string& why) {
  uint64_t ms = 0;
  if (!ParseUnsigned(value, 24ull * 3600 * 1000, ms)) {
    why = "calibration_ms must be whole milliseconds (0 to 86400000), not " + Quoted(value);
    return false;
  }
  c.calibrationMs = static_cast<uint32_t>(ms);
  return true;
}

bool ParseNoise(const std::string& value, SimConfig& c, std::string& why) {
  double uv = 0;
  if (!ParseNumber(value, uv) || uv < 0 || uv > 1e7) {
    why = "noise_uv must be microvolts from 0 to 10000000, not " + Quoted(value);
    return false;
  }
  c.noiseUv = uv;
  return true;
}

bool ParseSeed(const std::string& value, SimConfig& c, std::string& why) {
  if (!ParseUnsigned(value, UINT64_MAX, c.seed)) {
    why = "seed must be a whole number, not " + Quoted(value);
    return false;
  }
  return true;
}

// True when the words after the mode's own fit it: a count for after, a
// path for file, nothing for the others.
bool ParseDigitalInput(const std::string& value, SimConfig& c, std::string& why) {
  const std::vector<std::string> w = Words(value);
  DigitalInputMode mode = DigitalInputMode::kOff;
  bool fits = false;
  if (!w.empty() && ValueNamed(kDigitalInputNames, w[0], mode)) {
    switch (mode) {
      case DigitalInputMode::kOff:
      case DigitalInputMode::kOn:
        fits = w.size() == 1;
        break;
      case DigitalInputMode::kAfter:
        fits = w.size() == 2 && ParseUnsigned(w[1], UINT64_MAX, c.digitalAfter);
        break;
      case DigitalInputMode::kFile:
        // A NUL would cut the path short where the file is looked for.
        fits = w.size() >= 2 && value.find('\0') == std::string::npos;
        if (fits) c.digitalPath = Trim(value.substr(w[0].size()));
        break;
    }
  }
  if (!fits) {
    why = "digital_input must be off, on, after N or file PATH, not " + Quoted(value);
    return false;
  }
  c.digitalInput = mode;
  return true;
}

bool ParseFault(const std::string& value, SimConfig& c, std::string& why) {
  const std::vector<std::string> w = Words(value);
  FaultMode mode = FaultMode::kNone;
  bool fits = false;
  if (!w.empty() && ValueNamed(kFaultNames, w[0], mode)) {
    fits = mode == FaultMode::kStopAfter ? w.size() == 2 && ParseUnsigned(w[1], UINT64_MAX, c.stopAfter)
                                         : w.size() == 1;
  }
  if (!fits) {
    why = "fault must be none, stop_after N, calibration_fails or read_fails, not " + Quoted(value);
    return false;
  }
  c.fault = mode;
  return true;
}

bool ParseTrace(const std::string& value, SimConfig& c, std::string& why) {
  uint64_t level = 0;
  if (!ParseUnsigned(value, 2, level)) {
    why = "trace must be 0, 1 or 2, not " + Quoted(value);
    return false;
  }
  c.trace = static_cast<int>(level);
  return true;
}

bool ParseSignal(const std::string& value, SignalSpec& s, std::string& why) {
  const std::vector<std::string> w = Words(value);
  SignalSpec parsed;
  bool ok = false;
  if (!w.empty() && ValueNamed(kSignalNames, w[0], parsed.kind)) {
    if (parsed.kind == SignalKind::kDc) {
      ok = w.size() == 2 && ParseNumber(w[1], parsed.volts);
    } else if (parsed.kind == SignalKind::kRamp) {
      ok = (w.size() == 2 || w.size() == 3) && ParseNumber(w[1], parsed.voltsPerHour) &&
           (w.size() == 2 || ParseNumber(w[2], parsed.volts));
    } else {
      ok = (w.size() == 3 || w.size() == 4) && ParseNumber(w[1], parsed.amplitude) &&
           ParseNumber(w[2], parsed.hertz) && parsed.hertz >= 0 &&
           (w.size() == 3 || ParseNumber(w[3], parsed.volts));
    }
  }
  if (!ok) {
    // Short, so that the quoted value still fits the line.
    why = "an input must be 'dc V', 'sine A HZ [V]', 'ramp V/h [V]', not " + Quoted(value);
    return false;
  }
  s = parsed;
  return true;
}

const std::map<std::string, KeyParser>& Keys() {
  static const std::map<std::string, KeyParser> keys = {
      {"address", ParseAddress}, {"clock", ParseClock}, {"calibration_ms", ParseCalibration},
      {"noise_uv", ParseNoise},  {"seed", ParseSeed},   {"digital_input", ParseDigitalInput},
      {"fault", ParseFault},     {"trace", ParseTrace},
  };
  return keys;
}

// "input.N" with N 0..kSimInputs - 1: the input's index, else -1 (-2 for
// a number past the last input).
int InputIndex(const std::string& key) {
  if (key.rfind("input.", 0) != 0) return -1;
  uint64_t n = 0;
  std::string digits = key.substr(6);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  if (!ParseUnsigned(digits, kSimInputs - 1, n)) return -2;
  return static_cast<int>(n);
}

}  // namespace

bool ParseSimConfig(const std::string& text, const char* fileName, SimConfig& config, std::string& error) {
  SimConfig c;
  bool calibrationGiven = false;
  std::map<std::string, int> seenOn;
  std::istringstream in(text);
  std::string raw;
  for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
    std::string line = Trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = std::string(fileName) + " line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected 'key = value', found " + Quoted(line));
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (key.empty()) return fail("a key is missing before '='");
    if (value.empty()) return fail("no value for " + Shortened(key));
    if (auto seen = seenOn.find(key); seen != seenOn.end())
      return fail(Shortened(key) + " is already set on line " + std::to_string(seen->second));
    std::string why;
    int input = InputIndex(key);
    if (input == -2)
      return fail("there is no " + Shortened(key) + ": inputs are input.0 to input." +
                  std::to_string(kSimInputs - 1));
    if (input >= 0) {
      if (!ParseSignal(value, c.inputs[input], why)) return fail(why);
    } else {
      auto parser = Keys().find(key);
      if (parser == Keys().end()) return fail("unknown key " + Quoted(key));
      if (!parser->second(value, c, why)) return fail(why);
      if (key == "calibration_ms") calibrationGiven = true;
    }
    seenOn[key] = lineNo;
  }
  if (!calibrationGiven) c.calibrationMs = DefaultCalibrationMs(c.clock);
  config = c;
  return true;
}

// Only a regular file of a sane size is read: a FIFO would hold start-up in
// open or read, a device such as /dev/zero would be read without end, and a
// folder is no configuration. O_NONBLOCK keeps the open of a FIFO from
// waiting for a writer; it changes nothing for a regular file.
ConfigStatus ReadSimConfig(const char* path, SimConfig& config, std::string& error) {
  config = SimConfig{};
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ConfigStatus::kNoFile;
    error = std::string(path) + ": " + strerror(errno);
    return ConfigStatus::kBad;
  }
  struct stat info;
  std::string text;
  if (fstat(fd, &info) != 0) {
    error = std::string(path) + ": " + strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = std::string(path) + " is a folder, not a configuration file";
  } else if (!S_ISREG(info.st_mode)) {
    error = std::string(path) + " is not a regular file";
  } else if (info.st_size > static_cast<off_t>(kMaxConfigBytes)) {
    error = std::string(path) + " is larger than 1 MiB";
  } else {
    // One byte more than allowed tells a file that grew since the fstat.
    text.resize(kMaxConfigBytes + 1);
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string(path) + ": cannot be read: " + strerror(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (error.empty() && got > kMaxConfigBytes) error = std::string(path) + " is larger than 1 MiB";
    text.resize(got);
  }
  close(fd);
  if (!error.empty()) return ConfigStatus::kBad;
  return ParseSimConfig(text, path, config, error) ? ConfigStatus::kRead : ConfigStatus::kBad;
}
