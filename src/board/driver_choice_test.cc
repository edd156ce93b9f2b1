// The driver choice of ADC786_DRIVER and the advice a failed start gets, as
// pure functions of the variable's value and of where the program is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/driver_advice.h"
#include "board/driver_choice.h"

namespace {

// The kind is left unchecked here: without the variable, the choice knows only the name
// libnt786.so, not which driver stands behind it.
TEST(DriverChoice, UnsetOrEmptyLoadsTheInstalledDefault) {
  // The cast is needed for the braced list to compile: a bare nullptr has a type of its own, and
  // the loop needs one common element type.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    const DriverChoice choice = ChooseDriver(value);
    EXPECT_TRUE(choice.accepted);
    EXPECT_FALSE(choice.byVariable);
    EXPECT_STREQ(choice.library, "libnt786.so");
  }
}

// The kind is checked beside the file name because the advice depends on it: DriverSetting carries
// a DriverKind, not a library name.
TEST(DriverChoice, TheTwoNamesPickTheirDriverByItsBareFileName) {
  DriverChoice sim = ChooseDriver("sim");
  EXPECT_TRUE(sim.accepted && sim.byVariable);
  EXPECT_EQ(sim.kind, DriverKind::kSim);
  EXPECT_STREQ(sim.library, "libnt786-sim.so");
  DriverChoice ioport = ChooseDriver("ioport");
  EXPECT_TRUE(ioport.accepted && ioport.byVariable);
  EXPECT_EQ(ioport.kind, DriverKind::kIoport);
  EXPECT_STREQ(ioport.library, "libnt786-ioport.so");
}

// Nothing but the two names is taken: no path, no file name, no other spelling.
TEST(DriverChoice, EveryOtherValueIsRefusedAndLoadsNothing) {
  // The values aim at different shortcuts in a comparison: ignoring case, trimming blanks,
  // matching by prefix ("simulated", "ioport2", "io"), and accepting real library names or paths
  // that dlopen could follow.
  for (const char* value :
       {"SIM", "Sim", "sim ", " sim", "sim\n", "simulated", "ioport2", "io", "libnt786-sim.so", "libnt786.so",
        "./libnt786-sim.so", "/tmp/evil.so", "../lib/adc786/libnt786-sim.so", "sim/../ioport", "default"}) {
    const DriverChoice choice = ChooseDriver(value);
    EXPECT_FALSE(choice.accepted) << value;
    // On Linux, dlopen of a null name returns a handle to the main program instead of failing, so
    // a caller has to test accepted before it uses library, as LoadLibraries does.
    EXPECT_EQ(choice.library, nullptr) << value;
    EXPECT_NE(choice.refusal.find("names no driver: it takes sim (the simulated board) or ioport"),
              std::string::npos)
        << choice.refusal;
    EXPECT_NE(choice.refusal.find("unset, adc786 loads its installed default libnt786.so"), std::string::npos)
        << choice.refusal;
  }
  // rfind with position 0 can match only at the very start, so this is a prefix test: 0 means the
  // refusal begins with the text, npos that it does not.
  EXPECT_EQ(ChooseDriver("/tmp/evil.so").refusal.rfind("ADC786_DRIVER='/tmp/evil.so' names no driver", 0), 0u);
}

// The value goes to the screen and to logs: control characters never do, and
// a long value is cut.
TEST(DriverChoice, TheRefusalShowsOnlyPrintableCharactersOfTheValue) {
  // One question mark stands for each replaced byte, not each character: ESC gives one, "[2Jsim"
  // stays, then the tab and the two UTF-8 bytes of the accented letter give three. The backslashes
  // in the expected text keep its question marks and the quote after them from forming a trigraph.
  const std::string escape = ChooseDriver("\x1b[2Jsim\t\xc3\xa9").refusal;
  EXPECT_EQ(escape.rfind("ADC786_DRIVER='?[2Jsim?\?\?' names", 0), 0u) << escape;
  // Of the 500 letters 40 remain, followed by three dots inside the closing quote, so a cut value
  // can be told from a whole one.
  const std::string longValue = ChooseDriver(std::string(500, 'a').c_str()).refusal;
  EXPECT_EQ(longValue.rfind("ADC786_DRIVER='" + std::string(40, 'a') + "...' names", 0), 0u) << longValue;
}

TEST(DriverChoice, InstalledFileNamesTellTheirDriver) {
  EXPECT_EQ(DriverKindOfFile("libnt786-sim.so"), DriverKind::kSim);
  EXPECT_EQ(DriverKindOfFile("libnt786-ioport.so"), DriverKind::kIoport);
  // The default name alone does not tell the driver; BoundDriverKind resolves it separately, from
  // the driver this build installs under that name.
  EXPECT_EQ(DriverKindOfFile("libnt786.so"), DriverKind::kUnknown);
  EXPECT_EQ(DriverKindOfFile("libnt786test_init_fails.so"), DriverKind::kUnknown);
}

// --- advice -------------------------------------------------------------------

constexpr const char* kSimForOneRun = "ADC786_DRIVER=sim adc786 for one run";
// The text runs from the closing quote straight to "for this machine", so it does not match the
// load failure's advice, which puts "(or libnt786-ioport.so)" between them.
constexpr const char* kSimForTheMachine =
    "'sudo update-alternatives --set adc786-driver /usr/lib/adc786/libnt786-sim.so' for this machine";

// Every text in says must occur somewhere in the advice and none in saysNot may; an empty list
// checks nothing.
struct AdviceCase {
  const char* name;
  DriverStep step;
  DriverSetting setting;
  std::vector<std::string> says;
  std::vector<std::string> saysNot;
};

TEST(DriverAdvice, EachFailureNamesAFixThatWorksWhereTheProgramIs) {
  // The values are positional: byVariable, kind, packaged, secureMode. A field inserted in
  // DriverSetting would shift their meaning.
  const DriverSetting portDriver{false, DriverKind::kIoport, false, false};
  const DriverSetting packagedPortDriver{false, DriverKind::kIoport, true, false};
  // Neighbouring cases often differ in a single fact, which shows what that fact changes:
  // packaged, for instance, brings in the update-alternatives command, except when a driver chosen
  // by the variable cannot be loaded.
  const std::vector<AdviceCase> cases = {
      {"the port driver refuses, source install",
       DriverStep::kInit,
       portDriver,
       {std::string("or use the simulated board: ") + kSimForOneRun},
       {"update-alternatives"}},
      {"the port driver refuses, package",
       DriverStep::kInit,
       packagedPortDriver,
       {kSimForOneRun, kSimForTheMachine},
       {}},
      {"the port driver chosen by the variable refuses, package",
       DriverStep::kInit,
       {true, DriverKind::kIoport, true, false},
       {kSimForOneRun, kSimForTheMachine},
       {}},
      {"the default libnt786.so cannot be loaded, package",
       DriverStep::kLoad,
       {false, DriverKind::kUnknown, true, false},
       {"ADC786_DRIVER=sim (the simulated board) or ADC786_DRIVER=ioport (the real board) for one run",
        "'sudo update-alternatives --set adc786-driver /usr/lib/adc786/libnt786-sim.so' (or "
        "libnt786-ioport.so) for this machine"},
       {"reinstall"}},
      {"the default libnt786.so cannot be loaded, source install",
       DriverStep::kLoad,
       {false, DriverKind::kUnknown, false, false},
       {"reinstall adc786, or choose a driver for one run: ADC786_DRIVER=sim (the simulated board) or "
        "ADC786_DRIVER=ioport (the real board)"},
       {"update-alternatives", "capability"}},
      {"the chosen driver cannot be loaded",
       DriverStep::kLoad,
       {true, DriverKind::kSim, true, false},
       {"reinstall adc786, or leave ADC786_DRIVER unset for the installed default driver"},
       {"update-alternatives"}},
      {"a library without an entry point, package",
       DriverStep::kEntryPoints,
       {false, DriverKind::kUnknown, true, false},
       {"update-alternatives --set adc786-driver"},
       {}},
      {"cannot be loaded with a capability, source install",
       DriverStep::kLoad,
       {false, DriverKind::kUnknown, false, true},
       {"with a capability, adc786 finds its drivers only in /usr/lib/adc786 and in the folders that "
        "ldconfig knows"},
       {}},
      {"cannot be loaded with a capability, package",
       DriverStep::kLoad,
       {false, DriverKind::kUnknown, true, true},
       {"update-alternatives"},
       {"ldconfig"}},
  };
  for (const AdviceCase& c : cases) {
    // The trace adds the case's name to a failure, since the assertions below are shared by the
    // whole table.
    SCOPED_TRACE(c.name);
    const std::string advice = DriverAdvice(c.step, c.setting);
    for (const std::string& text : c.says) EXPECT_NE(advice.find(text), std::string::npos) << advice;
    for (const std::string& text : c.saysNot) EXPECT_EQ(advice.find(text), std::string::npos) << advice;
  }
}

// The simulated board's own refusal names the line of nt786sim.cfg to mend;
// another driver is no fix for it, nor for a library that is neither driver.
TEST(DriverAdvice, AFailedStartOfAnyOtherDriverGetsNoneAdded) {
  // kIoport is left out because a refusal by that driver does get advice, as the table above
  // expects.
  for (DriverKind kind : {DriverKind::kSim, DriverKind::kUnknown})
    for (bool packaged : {false, true})
      EXPECT_EQ(DriverAdvice(DriverStep::kInit, {false, kind, packaged, false}), "");
}

}  // namespace
