// The variable's value reaches the screen and standard error in the refusal,
// so only printable characters of it are shown, and only its start.
#include "board/driver_choice.h"

#include <cstdlib>
#include <cstring>

#include "nt786.h"

namespace {

constexpr const char* kSimLibrary = "libnt786-sim.so";
constexpr const char* kIoportLibrary = "libnt786-ioport.so";
constexpr size_t kShownLength = 40;

std::string Printable(const char* value) {
  std::string shown;
  for (size_t i = 0; value[i] != '\0'; ++i) {
    // Tested before the byte is added, so a value of exactly 40 bytes is shown whole and the dots
    // appear from the 41st on.
    if (i == kShownLength) return shown + "...";
    const unsigned char c = static_cast<unsigned char>(value[i]);
    shown += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return shown;
}

}  // namespace

// An accepted library points at a string constant and the refusal holds its own copy of the text,
// so the result does not depend on how long value lives.
DriverChoice ChooseDriver(const char* value) {
  DriverChoice choice;
  // The kind stays kUnknown here, since the installed default may be either driver.
  if (value == nullptr || value[0] == '\0') {
    choice.accepted = true;
    choice.library = NT786_LIBRARY_NAME;
    return choice;
  }
  choice.byVariable = true;
  if (std::strcmp(value, "sim") == 0) {
    choice.accepted = true;
    choice.kind = DriverKind::kSim;
    choice.library = kSimLibrary;
  } else if (std::strcmp(value, "ioport") == 0) {
    choice.accepted = true;
    choice.kind = DriverKind::kIoport;
    choice.library = kIoportLibrary;
  } else {
    choice.refusal = std::string(kDriverVariable) + "='" + Printable(value) +
                     "' names no driver: it takes sim (the simulated board) or ioport (the real "
                     "board through port I/O); unset, adc786 loads its installed default " +
                     NT786_LIBRARY_NAME;
  }
  return choice;
}

DriverChoice ThisRunsDriverChoice() { return ChooseDriver(std::getenv(kDriverVariable)); }

// The whole name must match. The plain default name gives kUnknown, so KindOfName in
// driver_identity.cc translates it before asking here.
DriverKind DriverKindOfFile(const std::string& fileName) {
  if (fileName == kSimLibrary) return DriverKind::kSim;
  if (fileName == kIoportLibrary) return DriverKind::kIoport;
  return DriverKind::kUnknown;
}
