// nt786sim.cfg: every key with good and bad values, comments, the defaults,
// and error texts that name the file, the line and what is wrong.
#include "sim/sim_config.h"
#include "sim/sim_config_describe.h"
#include "sim/sim_config_read.h"
#include "sim/sim_signal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds short configuration texts to the parser and checks either the settings that come out or
// the error text. Most tests walk a table of cases, each with a fresh SimConfig and error string,
// so nothing carries over from one case to the next. The description is checked on configurations
// that were parsed first, which ties the words written to the words read. The file reader itself
// is tried only on a path that does not exist. VisibleForTest spells a NUL as a backslash and 0,
// so that a failing case can be told apart in the test's output.
std::string VisibleForTest(const std::string& text) {
  std::string shown;
  for (const char c : text) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

// Fixes the file name, so the tests can expect errors to begin with "nt786sim.cfg line N: ".
bool Parse(const std::string& text, SimConfig& config, std::string& error) {
  return ParseSimConfig(text, "nt786sim.cfg", config, error);
}

TEST(SimConfigParse, EmptyTextGivesTheDefaults) {
  SimConfig c;
  std::string error;
  // A line that is only a comment, an empty line and one of blanks all come out empty once the
  // comment is cut and the rest trimmed, and the parser skips them.
  ASSERT_TRUE(Parse("# nothing set\n\n   \n", c, error));
  EXPECT_TRUE(c.boardPresent);
  EXPECT_EQ(c.address, 560u);
  EXPECT_EQ(c.clock, SimClock::k3580kHz);
  // Not simply the struct's default: with no calibration_ms line the parser sets it from the
  // clock, here 1000 for 3.58MHz.
  EXPECT_EQ(c.calibrationMs, 1000u);
  EXPECT_EQ(c.noiseUv, 10);
  EXPECT_EQ(c.seed, 1u);
  EXPECT_EQ(c.digitalInput, DigitalInputMode::kOff);
  EXPECT_EQ(c.fault, FaultMode::kNone);
  EXPECT_EQ(c.trace, 0);
  for (const SignalSpec& s : c.inputs) {
    EXPECT_EQ(s.kind, SignalKind::kDc);
    EXPECT_EQ(s.volts, 0);
  }
}

// calibration_ms is left out of this text on purpose of the check below that it follows the clock.
// The lines also vary in form: blanks around '=' or none, and a comment after a value.
TEST(SimConfigParse, EveryKey) {
  SimConfig c;
  std::string error;
  ASSERT_TRUE(
      Parse("address = 0x220   # 544\n"
            "clock=895kHz\n"
            "noise_uv = 2.5\n"
            "seed = 18446744073709551615\n"
            "input.0 = dc -1.25\n"
            "input.31 = sine 2 50 0.5\n"
            "input.7 = sine 1 0.1\n"
            "input.8 = ramp 0.036 1.5\n"
            "input.9 = ramp -0.001\n"
            "digital_input = file /tmp/my trigger\n"
            "fault = stop_after 100\n"
            "trace = 2\n",
            c, error))
      << error;
  // 0x220 is 2 * 256 + 2 * 16 = 544.
  EXPECT_EQ(c.address, 544u);
  EXPECT_EQ(c.clock, SimClock::k895kHz);
  EXPECT_EQ(c.calibrationMs, 4000u) << "follows the clock";
  EXPECT_EQ(c.noiseUv, 2.5);
  // The largest value 64 bits hold must pass; one more would make strtoull report a range error.
  EXPECT_EQ(c.seed, UINT64_MAX);
  EXPECT_EQ(c.inputs[0].volts, -1.25);
  EXPECT_EQ(c.inputs[31].kind, SignalKind::kSine);
  EXPECT_EQ(c.inputs[31].amplitude, 2);
  EXPECT_EQ(c.inputs[31].hertz, 50);
  EXPECT_EQ(c.inputs[31].volts, 0.5);
  EXPECT_EQ(c.inputs[7].volts, 0) << "the offset defaults to 0";
  EXPECT_EQ(c.inputs[8].kind, SignalKind::kRamp);
  // For a ramp the rate comes first and the starting level second, so swapped fields would show
  // here.
  EXPECT_EQ(c.inputs[8].voltsPerHour, 0.036);
  EXPECT_EQ(c.inputs[8].volts, 1.5);
  EXPECT_EQ(c.inputs[9].voltsPerHour, -0.001);
  EXPECT_EQ(c.inputs[9].volts, 0) << "the ramp starts at 0 V unless given";
  // 36 mV an hour is 10 uV a second, from its level at start-up.
  EXPECT_DOUBLE_EQ(SignalVolts(c.inputs[8], 10.0), 1.5001);
  EXPECT_EQ(c.digitalInput, DigitalInputMode::kFile);
  // The path is everything after the word file, trimmed, and not just the second word; otherwise
  // the blank would cut it to "/tmp/my".
  EXPECT_EQ(c.digitalPath, "/tmp/my trigger");
  EXPECT_EQ(c.fault, FaultMode::kStopAfter);
  EXPECT_EQ(c.stopAfter, 100u);
  EXPECT_EQ(c.trace, 2);
}

// 65532 is the highest address that fits, its four ports being 65532 to 65535. 0560 must be read
// as decimal, where octal would give 368, and 0X230 is 2 * 256 + 3 * 16 = 560. The case with
// calibration_ms above clock shows that a given time wins whatever the order, since the default is
// filled in only after the last line.
TEST(SimConfigParse, ModesAndSpecialValues) {
  struct Case {
    const char* text;
    // A lambda that captures nothing converts to a plain function pointer, so each row can carry
    // its own check.
    bool (*check)(const SimConfig&);
  } cases[] = {
      {"address = none", [](const SimConfig& c) { return !c.boardPresent; }},
      {"address = 65532", [](const SimConfig& c) { return c.address == 65532; }},
      {"address = 0560", [](const SimConfig& c) { return c.address == 560; }},
      {"address = 0X230", [](const SimConfig& c) { return c.address == 560; }},
      {"clock = 224kHz", [](const SimConfig& c) { return c.calibrationMs == 16000; }},
      {"calibration_ms = 1200\nclock = 224kHz", [](const SimConfig& c) { return c.calibrationMs == 1200; }},
      {"digital_input = on", [](const SimConfig& c) { return c.digitalInput == DigitalInputMode::kOn; }},
      {"digital_input = after 20",
       [](const SimConfig& c) { return c.digitalInput == DigitalInputMode::kAfter && c.digitalAfter == 20; }},
      {"fault = calibration_fails", [](const SimConfig& c) { return c.fault == FaultMode::kCalibrationFails; }},
      {"fault = read_fails", [](const SimConfig& c) { return c.fault == FaultMode::kReadFails; }},
      {"fault = none", [](const SimConfig& c) { return c.fault == FaultMode::kNone; }},
      {"noise_uv = 0", [](const SimConfig& c) { return c.noiseUv == 0; }},
  };
  for (const Case& k : cases) {
    SimConfig c;
    std::string error;
    ASSERT_TRUE(Parse(k.text, c, error)) << k.text << ": " << error;
    EXPECT_TRUE(k.check(c)) << k.text;
  }
}

// The address rows separate three faults: 65536 is no port, 65533 is one but its fourth port would
// be 65536, and -1 is not read as a number at all. Likewise input.32 is a number past the last
// input, while input.x is just an unknown key. For nan it is the test for a finite value that
// refuses, as strtod accepts the word.
TEST(SimConfigParse, BadLinesAreRefusedNamingFileLineAndFault) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"address = 65536", "port 65536 is above 65535"},
      {"address = 99999999999", "port 99999999999 is above 65535"},
      {"address = 65533", "run past port 65535"},
      {"address = -1", "address must be a port number or none"},
      {"address = 560x", "address must be a port number or none"},
      {"colour = red", "unknown key 'colour'"},
      {"clock = 4MHz", "clock must be 3.58MHz, 895kHz or 224kHz"},
      {"calibration_ms = 1.5", "calibration_ms must be whole milliseconds"},
      {"noise_uv = -3", "noise_uv must be microvolts"},
      {"noise_uv = nan", "noise_uv must be microvolts"},
      {"seed = x", "seed must be a whole number"},
      {"input.32 = dc 1", "there is no input.32"},
      {"input.x = dc 1", "unknown key 'input.x'"},
      {"input.3 = dc", "an input must be"},
      {"input.3 = sine 1", "an input must be"},
      {"input.3 = sine 1 -5", "an input must be"},
      {"input.3 = ramp", "an input must be"},
      {"input.3 = ramp 1 2 3", "an input must be"},
      {"input.3 = square 1 2", "an input must be"},
      {"digital_input = after", "digital_input must be off, on, after N or file PATH"},
      {"digital_input = sometimes", "digital_input must be"},
      {"fault = stop_after -2", "fault must be none, stop_after N"},
      {"fault = fire", "fault must be"},
      {"trace = 3", "trace must be 0, 1 or 2"},
      {"just words", "expected 'key = value'"},
      {"= 5", "a key is missing"},
      {"seed =", "no value for seed"},
  };
  for (const Case& k : cases) {
    SimConfig c;
    std::string error;
    EXPECT_FALSE(Parse(std::string("# a comment\n\ninput.9 = dc 1  # nine\n") + k.line + "\n", c, error))
        << k.line;
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(error.rfind("nt786sim.cfg line 4: ", 0), 0u) << error;
    EXPECT_NE(error.find(k.says), std::string::npos) << k.line << " -> " << error;
  }
}

TEST(SimConfigParse, AKeyGivenTwiceIsRefused) {
  SimConfig c;
  std::string error;
  EXPECT_FALSE(Parse("seed = 1\nnoise_uv = 5\nseed = 2\n", c, error));
  // The whole text is compared: the error names the refused line, 3, and also the line that set
  // the key first, 1.
  EXPECT_EQ(error, "nt786sim.cfg line 3: seed is already set on line 1");
}

// The file's text reaches the screen and standard error: its control
// characters are quoted as a terminal shows them, and a NUL no longer ends
// the message before the rest of it.
TEST(SimConfigParse, ControlCharactersOfTheFileAreQuotedVisibly) {
  struct Case {
    // A std::string with a given length, because a NUL in a plain literal would end the text
    // early. Each control character is shown as '^' and its code with bit 0x40 flipped: Esc 0x1B
    // gives '[', 0x07 gives 'G' and 0x7F gives '?'.
    std::string line;
    const char* says;
  } cases[] = {
      {"clock = \x1b[2J", "not '^[[2J'"},
      {"clock = \x1b]0;owned\x07", "not '^[]0;owned^G'"},
      {std::string("clock = 4MHz\0x", 14), "not '4MHz^@x'"},
      {"co\x1blour = red", "unknown key 'co^[lour'"},
      {"seed = 1\x7f", "'1^?'"},
  };
  for (const Case& k : cases) {
    SimConfig c;
    std::string error;
    EXPECT_FALSE(Parse(k.line + "\n", c, error)) << k.says;
    EXPECT_NE(error.find(k.says), std::string::npos) << error;
    // The cast matters where char is signed: a byte above 0x7F would be negative there and count
    // as below 0x20.
    for (const char ch : error) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) << error;
  }
  // Nor does a NUL end the value: what follows it is part of the value.
  for (const std::string& line :
       {std::string("clock = 3.58MHz\0x", 17), std::string("seed = 5\0x", 10), std::string("noise_uv = 5\0", 13),
        std::string("digital_input = file a\0b", 24)}) {
    SimConfig c;
    std::string error;
    // Each kind of value has its own guard: the clock compares lengths before strcasecmp, which
    // stops at a NUL, numbers must be used up to their full size, and a path is searched for a
    // NUL.
    EXPECT_FALSE(Parse(line + "\n", c, error)) << VisibleForTest(line);
    EXPECT_NE(error.find("^@"), std::string::npos) << error;
  }
}

TEST(SimConfigRead, NoFileMeansTheDefaults) {
  SimConfig c;
  // A value other than the default, so the check below proves that ReadSimConfig resets the
  // settings before it tries to open the file.
  c.seed = 99;
  std::string error;
  EXPECT_EQ(ReadSimConfig("/nonexistent/nt786sim.cfg", c, error), ConfigStatus::kNoFile);
  EXPECT_EQ(c.seed, 1u);
}

// The log describes the settings in the file's own words, each choice with
// its argument, and runs of inputs with one signal on a line.
TEST(SimConfigDescribe, EveryChoiceInTheFilesWords) {
  struct Case {
    const char* text;
    const char* description;
  };
  // The second row has the runs split at each change: 0..2, 3..4, 5..30 and 31 alone. It also
  // gives the clock as 224KHZ, which is matched without regard to case and written back as the
  // table spells it. In the third row the address given in hexadecimal comes back in decimal.
  const Case cases[] = {
      {"",
       "address 560 (ports 560..563)\nclock 3.58MHz (3500 results/s, settling 142 ms)\n"
       "calibration_ms 1000\nnoise_uv 10\nseed 1\ninput.0..31 dc 0\ndigital_input off\n"
       "fault none\ntrace 0"},
      {"address = none\nclock = 224KHZ\ncalibration_ms = 5200\nnoise_uv = 2.5\nseed = 7\n"
       "input.3 = sine 1.5 50 0.25\ninput.4 = sine 1.5 50 0.25\ninput.31 = dc -4.75\n"
       "digital_input = after 12\nfault = stop_after 99\ntrace = 2\n",
       "address none\nclock 224kHz (218 results/s, settling 2270 ms)\ncalibration_ms 5200\n"
       "noise_uv 2.5\nseed 7\ninput.0..2 dc 0\ninput.3..4 sine 1.5 50 0.25\ninput.5..30 dc 0\n"
       "input.31 dc -4.75\ndigital_input after 12\nfault stop_after 99\ntrace 2"},
      {"address = 0x230\nclock = 895kHz\ndigital_input = file /tmp/x y\nfault = calibration_fails\n",
       "address 560 (ports 560..563)\nclock 895kHz (874 results/s, settling 568 ms)\n"
       "calibration_ms 4000\nnoise_uv 10\nseed 1\ninput.0..31 dc 0\ndigital_input file /tmp/x y\n"
       "fault calibration_fails\ntrace 0"},
      {"digital_input = on\nfault = read_fails\n",
       "address 560 (ports 560..563)\nclock 3.58MHz (3500 results/s, settling 142 ms)\n"
       "calibration_ms 1000\nnoise_uv 10\nseed 1\ninput.0..31 dc 0\ndigital_input on\n"
       "fault read_fails\ntrace 0"},
  };
  for (const Case& c : cases) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseSimConfig(c.text, "nt786sim.cfg", config, error)) << error;
    // Compares the full text, so the order of the lines and the lack of a newline after trace are
    // fixed as well.
    EXPECT_EQ(DescribeSimConfig(config), c.description) << c.text;
  }
}

}  // namespace
