// A value is checked as the prompt of the full-screen program that enters
// it checks it: the scan set-up clamps the data points and the rate, the
// scans-per-run prompt takes at least 1, the code editor holds a code to 31,
// the address dialog and the sub-channel prompt refuse anything else, and
// the averaging dialog keeps to 1..256.
#include "cli/settings_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "board/model786.h"
#include "board/sampling_run.h"
#include "cli/shared_options.h"
#include "settings/settings_range.h"

namespace {

// Digits only, as a whole number up to most; false for anything else.
bool WholeNumber(const std::string& text, uint64_t most, uint64_t& value) {
  // The digits-only test comes before strtoull because strtoull would skip leading blanks and
  // accept a minus sign, wrapping "-1" to a huge value. Twenty digits is the length of the largest
  // 64-bit number, 18446744073709551615.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // A 20-digit text can still overflow, and strtoull reports that through errno alone, so errno is
  // cleared first. On failure the caller's value stays as it was.
  errno = 0;
  const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || parsed > most) return false;
  value = parsed;
  return true;
}

// Lets a setter refuse in one return statement. The setters call it before they store anything, so
// a refused text leaves the setting unchanged; the note names what would have been accepted.
SettingChange Refused(std::string& note, const std::string& what) {
  note = what;
  return SettingChange::kRefused;
}

// Six significant digits without trailing zeros: 2.0 shows as "2" and 0.3333333 as "0.333333", so
// a rate read back may be rounded while the stored one is not.
std::string Shown(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string GetAddress(const Configuration& cfg) { return std::to_string(cfg.adcAddress); }
SettingChange SetAddress(Configuration& cfg, const std::string& text, std::string& note) {
  uint32_t address = 0;
  // The parser writes its own reason into note, and the address is stored only once the text has
  // parsed.
  if (!ParseBoardAddress(text, address, note)) return SettingChange::kRefused;
  cfg.adcAddress = address;
  return SettingChange::kSet;
}

std::string GetRate(const Configuration& cfg) { return Shown(cfg.scanRate); }
SettingChange SetRate(Configuration& cfg, const std::string& text, std::string& note) {
  char* end = nullptr;
  const double rate = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it can't use, so the end test refuses "5Hz". It also skips
  // leading blanks, which is why the first character is tested separately, and it accepts "nan",
  // which would pass neither comparison below as a usable rate.
  if (text.empty() || *end != '\0' || std::isnan(rate) || std::isspace(static_cast<unsigned char>(text[0])))
    return Refused(note, "a rate in Hz, above 0 and at most " + Shown(kHighestScanRate));
  // Zero and negative rates are replaced, not refused: "-5" stores 1 Hz and returns kClamped, with
  // a note that quotes the text as typed.
  if (!(rate > 0)) {
    cfg.scanRate = 1.0;
    note = text + " is not above 0: set to 1 Hz, as the scan set-up takes it";
    return SettingChange::kClamped;
  }
  // Infinity, which strtod also accepts, ends here and becomes the highest rate.
  if (rate > kHighestScanRate) {
    cfg.scanRate = kHighestScanRate;
    note = text + " is above the highest rate of any set-up: set to " + Shown(kHighestScanRate) + " Hz";
    return SettingChange::kClamped;
  }
  cfg.scanRate = rate;
  return SettingChange::kSet;
}

std::string GetAveraging(const Configuration& cfg) { return std::to_string(cfg.averaging); }
SettingChange SetAveraging(Configuration& cfg, const std::string& text, std::string& note) {
  uint64_t value = 0;
  // The upper bound is checked inside WholeNumber and the lower one here. Unlike the rate or the
  // points, a value out of range is refused, so 0 and 257 both leave the averaging as it was.
  if (!WholeNumber(text, 256, value) || value < 1) return Refused(note, "a whole number 1..256");
  cfg.averaging = static_cast<uint32_t>(value);
  return SettingChange::kSet;
}

std::string GetDelay(const Configuration& cfg) { return std::to_string(cfg.interChannelDelay); }
SettingChange SetDelay(Configuration& cfg, const std::string& text, std::string& note) {
  uint64_t value = 0;
  if (!WholeNumber(text, UINT32_MAX, value)) return Refused(note, "a whole number of milliseconds 0..4294967295");
  cfg.interChannelDelay = static_cast<uint32_t>(value);
  return SettingChange::kSet;
}

std::string GetPoints(const Configuration& cfg) { return std::to_string(cfg.pointsPerScan); }
SettingChange SetPoints(Configuration& cfg, const std::string& text, std::string& note) {
  uint64_t value = 0;
  // The bound is the full 64-bit range so that a number too high for a scan reaches the clamp
  // below; only text that is no whole number, or one past 64 bits, is refused.
  if (!WholeNumber(text, UINT64_MAX, value))
    return Refused(note, "a whole number 1.." + std::to_string(kMaxPointsPerScan));
  // Compared while still 64 bits wide: narrowing first would turn 4294967297 into 1 and hide that
  // it was too high. With a maximum of 32, 40 becomes 32 and 0 becomes 1.
  const uint32_t points = value > kMaxPointsPerScan ? kMaxPointsPerScan
                          : value == 0              ? 1
                                                    : static_cast<uint32_t>(value);
  cfg.pointsPerScan = points;
  if (points == value) return SettingChange::kSet;
  note = text + " is outside 1.." + std::to_string(kMaxPointsPerScan) + ": set to " + std::to_string(points) +
         ", as the scan set-up takes it";
  return SettingChange::kClamped;
}

std::string GetScans(const Configuration& cfg) { return std::to_string(cfg.scansPerRun); }
SettingChange SetScans(Configuration& cfg, const std::string& text, std::string& note) {
  uint64_t value = 0;
  // Only the low end is clamped: 0 becomes 1 below, but a number above 32 bits is refused.
  if (!WholeNumber(text, UINT32_MAX, value)) return Refused(note, "a whole number 1..4294967295");
  if (value == 0) {
    cfg.scansPerRun = 1;
    note = "0 is below 1: set to 1, as the scans-per-run prompt takes it";
    return SettingChange::kClamped;
  }
  cfg.scansPerRun = static_cast<uint32_t>(value);
  return SettingChange::kSet;
}

std::string GetRange(const Configuration& cfg) { return RangeName(cfg.polarity); }
SettingChange SetRange(Configuration& cfg, const std::string& text, std::string& note) {
  if (text != "bipolar" && text != "unipolar") return Refused(note, "bipolar or unipolar");
  cfg.polarity = PolarityOf(text);
  return SettingChange::kSet;
}

std::string GetChannel(const Configuration& cfg) { return std::to_string((cfg.channelCode & kChannelBit) >> 4); }
SettingChange SetChannel(Configuration& cfg, const std::string& text, std::string& note) {
  if (text != "0" && text != "1") return Refused(note, "0 or 1");
  // channelCode holds the channel and the sub-channel together, so only the channel bit is
  // replaced: with sub-channel 3 on channel 1 (19), setting channel 0 leaves 3.
  cfg.channelCode = static_cast<uint8_t>((cfg.channelCode & ~kChannelBit) | (text == "1" ? kChannelBit : 0));
  return SettingChange::kSet;
}

std::string GetSub(const Configuration& cfg) { return std::to_string(cfg.channelCode & kSubChannelBits); }
SettingChange SetSub(Configuration& cfg, const std::string& text, std::string& note) {
  uint64_t value = 0;
  // The mask doubles as the upper bound, so the value or-ed in below can't spill into the channel
  // bit.
  if (!WholeNumber(text, kSubChannelBits, value)) return Refused(note, "a whole number 0..15");
  cfg.channelCode = static_cast<uint8_t>((cfg.channelCode & ~kSubChannelBits) | value);
  return SettingChange::kSet;
}

std::string GetCodes(const Configuration& cfg) {
  std::string list;
  // Entry 0 of the table is the increment seed, so the data points' codes start at entry 1. The
  // second bound keeps the loop within the table's data points whatever pointsPerScan holds.
  for (uint32_t i = 1; i <= cfg.pointsPerScan && i <= kMaxPointsPerScan; ++i)
    list += (i == 1 ? "" : ",") + std::to_string(cfg.controlCodes[i]);
  return list;
}
// The code editor holds a typed code above 31 to 31; the list's own form
// ("0-3,8") is the scripted commands'. The data points become the list's.
SettingChange SetCodes(Configuration& cfg, const std::string& text, std::string& note) {
  // The text is rebuilt with each number held to the limit and everything between the numbers
  // copied as it stands: "0-3,40" becomes "0-3,31", which ParseCodeList then reads.
  std::string held;
  bool clamped = false;
  const std::regex number("[0-9]+");
  size_t last = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) {
    held += text.substr(last, static_cast<size_t>(it->position()) - last);
    const std::string digits = it->str();
    // The length is tested first, so stoul never sees a digit string too long to convert, which
    // would throw.
    const bool above = digits.size() > 2 || std::stoul(digits) > kMaxControlCode;
    held += above ? std::to_string(kMaxControlCode) : digits;
    clamped = clamped || above;
    last = static_cast<size_t>(it->position() + it->length());
  }
  held += text.substr(last);
  std::vector<uint32_t> codes;
  std::string error;
  // Nothing in cfg has changed up to here, so a refused list leaves both the codes and the points
  // as they were.
  if (!ParseCodeList(held, codes, error))
    return Refused(note, "a list of codes 0..31 such as 0-3,8 (" + error + ")");
  cfg.pointsPerScan = static_cast<uint32_t>(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) cfg.controlCodes[i + 1] = codes[i];
  SetWrapAroundEntry(cfg);
  // This note is given even when the result is kSet, because setting the codes changes a second
  // setting, the points.
  note = "points set to " + std::to_string(codes.size()) + ", the number of codes";
  if (!clamped) return SettingChange::kSet;
  // GetCodes reads the codes just stored, so the note shows the list with its ranges written out.
  note = "codes above 31 set to 31, as the code editor takes them: " + GetCodes(cfg) + "; " + note;
  return SettingChange::kClamped;
}

std::string GetSeed(const Configuration& cfg) { return std::to_string(cfg.controlCodes[0]); }
std::string GetCompleted(const Configuration& cfg) {
  return std::to_string(cfg.controlCodes[kCompletedScansEntry]);
}

// The level is a global of the driver, not part of the configuration, so both functions ignore cfg
// and a change applies whichever configuration is passed.
std::string GetDebug(const Configuration&) { return std::to_string(debugLevel); }
SettingChange SetDebug(Configuration&, const std::string& text, std::string& note) {
  uint64_t value = 0;
  if (!WholeNumber(text, 255, value)) return Refused(note, "a whole number 0..255 (0: off)");
  debugLevel = static_cast<uint8_t>(value);
  return SettingChange::kSet;
}

// A null setter marks a value that can be read but not set here, so test it before calling. The
// order of the rows is the order in which SettingNames lists them. The last field is false just
// for range and codes, whose text is not a single number.
constexpr SettingRow kRows[] = {
    {"address", "", "base port of the board (ADC): 544, 552, ... 624, or 0x220 .. 0x270", GetAddress, SetAddress,
     true},
    {"rate_hz", "Hz", "scans per second of a sampling run; a run holds it to its set-up's highest rate", GetRate,
     SetRate, true},
    {"averaging", "conversions", "conversions averaged into each reading or data point, 1..256", GetAveraging,
     SetAveraging, true},
    {"delay_ms", "ms", "delay between the data points of a scan (none with one point)", GetDelay, SetDelay, true},
    {"points", "", "data points per scan, 1..32: the first of the codes", GetPoints, SetPoints, true},
    {"scans", "", "scans per sampling run, at least 1", GetScans, SetScans, true},
    {"range", "", "input range: bipolar (-5..+5 V) or unipolar (0..+5 V)", GetRange, SetRange, false},
    {"channel", "", "A/D input channel of polled mode and read, 0 or 1", GetChannel, SetChannel, true},
    {"sub", "", "external sub-channel of polled mode and read, 0..15", GetSub, SetSub, true},
    {"increment_seed", "",
     "the code before the first when the code editor's I fills the table (the editor sets it)", GetSeed, nullptr,
     true},
    {"codes", "",
     "control codes of the data points, e.g. 0-3,8 (bit 4 the channel, bits 3..0 the sub-channel); "
     "setting them sets points to their number",
     GetCodes, SetCodes, false},
    {"completed_scans", "scans", "scans the last sampling run completed (the run sets it)", GetCompleted, nullptr,
     true},
    {"debug", "", "the driver's debugging level, 0 (off) to 255", GetDebug, SetDebug, true},
};

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and the caller
// owns nothing.
std::span<const SettingRow> SettingRows() { return kRows; }

// Names must match exactly, case included; an unknown name gives null, which the caller has to
// check.
const SettingRow* SettingRowOf(const std::string& name) {
  for (const SettingRow& row : kRows)
    if (name == row.name) return &row;
  return nullptr;
}

std::string SettingNames() {
  std::string names;
  for (const SettingRow& row : kRows) names += (names.empty() ? "" : ", ") + std::string(row.name);
  return names;
}
