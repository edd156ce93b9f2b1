// The program is the packaged one when the libnt786.so it loads is the link
// that update-alternatives manages: exactly then `update-alternatives --set`
// changes what it loads. A source install holds a copy there instead, and a
// build tree none.
#include "board/driver_advice.h"

#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "board/driver_binding.h"
#include "board/driver_identity.h"
#include "nt786.h"

#ifndef ADC786_PACKAGE_LIBDIR
#error "ADC786_PACKAGE_LIBDIR must name the Debian package's driver folder"
#endif

namespace {

constexpr const char* kAlternativeLink = "/etc/alternatives/adc786-driver";

// The library folder of an installed program: ../lib/adc786 from its bin/.
bool DefaultIsThePackagesAlternative() {
  const std::string program = RealPath("/proc/self/exe");
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string link = program.substr(0, slash) + "/../lib/adc786/" NT786_LIBRARY_NAME;
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 && std::string(target, static_cast<size_t>(length)) == kAlternativeLink;
}

std::string UseTheSimulatedBoard(const DriverSetting& setting) {
  std::string text = "or use the simulated board: ADC786_DRIVER=sim adc786 for one run";
  if (setting.packaged)
    text += ", 'sudo update-alternatives --set adc786-driver " ADC786_PACKAGE_LIBDIR
            "/libnt786-sim.so' for this machine";
  return text;
}

std::string ChooseAnotherDriver(const DriverSetting& setting) {
  if (setting.byVariable)
    return "reinstall adc786, or leave ADC786_DRIVER unset for the installed default driver";
  if (setting.packaged)
    return "choose a driver: ADC786_DRIVER=sim (the simulated board) or ADC786_DRIVER=ioport (the "
           "real board) for one run, 'sudo update-alternatives --set adc786-driver " ADC786_PACKAGE_LIBDIR
           "/libnt786-sim.so' (or libnt786-ioport.so) for this machine";
  return "reinstall adc786, or choose a driver for one run: ADC786_DRIVER=sim (the simulated board) "
         "or ADC786_DRIVER=ioport (the real board)";
}

}  // namespace

std::string DriverAdvice(DriverStep step, const DriverSetting& setting) {
  if (step == DriverStep::kInit) return setting.kind == DriverKind::kIoport ? UseTheSimulatedBoard(setting) : "";
  std::string text = ChooseAnotherDriver(setting);
  // In secure mode the loader skips the $ORIGIN entry of the RUNPATH, so a
  // program installed elsewhere than the package finds no driver.
  if (step == DriverStep::kLoad && setting.secureMode && !setting.packaged)
    text += "; with a capability, adc786 finds its drivers only in " ADC786_PACKAGE_LIBDIR
            " and in the folders that ldconfig knows";
  return text;
}

DriverSetting ThisRunsDriverSetting() {
  const DriverChoice choice = ThisRunsDriverChoice();
  DriverSetting setting;
  setting.byVariable = choice.byVariable;
  setting.kind = choice.byVariable ? choice.kind : BoundDriverKind();
  setting.packaged = DefaultIsThePackagesAlternative();
  setting.secureMode = getauxval(AT_SECURE) != 0;
  return setting;
}

std::string DriverFailureText(DriverStep step) {
  std::string text = DriverErrorText();
  if (!ThisRunsDriverChoice().accepted) return text;  // the refusal says what the variable takes
  const std::string advice = DriverAdvice(step, ThisRunsDriverSetting());
  if (advice.empty()) return text;
  return text.empty() ? advice : text + "; " + advice;
}
