// The driver library stays loaded until the process ends once start-up has
// bound it; only a failed start-up unloads it again.
#include "board/driver_binding.h"

#include <dlfcn.h>

#include <string>

#include "board/driver_choice.h"

namespace {

unsigned int UnboundInit(unsigned int) { return 0; }
unsigned int UnboundRead(unsigned int, unsigned char*) { return 0; }
unsigned int UnboundWrite(unsigned int, unsigned int) { return 0; }

constexpr PortDriver kUnbound{UnboundInit, UnboundRead, UnboundWrite, nullptr};

void* libraryHandle = nullptr;
std::string libraryName = NT786_LIBRARY_NAME;  // as loaded, for the messages
PortDriver driver = kUnbound;
std::string errorText;

}  // namespace

// ADC786_DRIVER chooses among the two drivers by bare name, so they are found
// as libnt786.so is: through the RUNPATH, never in the working directory.
bool LoadLibraries() {
  const DriverChoice choice = ThisRunsDriverChoice();
  if (!choice.accepted) {
    FreeLibraries();
    errorText = choice.refusal;
    return false;
  }
  return LoadLibraryFile(choice.library);
}

bool LoadLibraryFile(const char* file) {
  FreeLibraries();  // a second load must not leak the first handle
  libraryName = file;
  libraryHandle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (libraryHandle == nullptr) {
    const char* reason = dlerror();
    errorText = reason != nullptr ? reason : std::string("cannot load ") + file;
    return false;
  }
  errorText.clear();
  return true;
}

bool CheckLibFuncs() {
  if (libraryHandle == nullptr) {
    errorText = libraryName + " is not loaded";
    return false;
  }
  PortDriver found{};
  const char* const names[] = {"DLL_Init", "DLL_ReadPortUCHAR", "DLL_WritePortUCHAR"};
  void* addresses[3] = {};
  for (int i = 0; i < 3; ++i) {
    dlerror();  // a stale error must not be taken for this look-up's
    addresses[i] = dlsym(libraryHandle, names[i]);
    if (addresses[i] == nullptr) {
      errorText = libraryName + " has no entry point " + names[i];
      FreeLibraries();
      return false;
    }
  }
  found.init = reinterpret_cast<DLL_Init_fn>(addresses[0]);
  found.read = reinterpret_cast<DLL_ReadPortUCHAR_fn>(addresses[1]);
  found.write = reinterpret_cast<DLL_WritePortUCHAR_fn>(addresses[2]);
  found.errorText = reinterpret_cast<DLL_GetErrorText_fn>(dlsym(libraryHandle, "DLL_GetErrorText"));
  driver = found;
  errorText.clear();
  return true;
}

bool FreeLibraries() {
  if (libraryHandle != nullptr) {
    dlclose(libraryHandle);
    libraryHandle = nullptr;
    driver = kUnbound;
  }
  return true;
}

bool InitDriver(uint8_t level) {
  if ((driver.init(level) & 0xFF) != 0) {
    errorText.clear();
    return true;
  }
  const char* reason = driver.errorText != nullptr ? driver.errorText() : nullptr;
  errorText = reason != nullptr && reason[0] != '\0' ? reason : "DLL_Init failed and gave no reason";
  return false;
}

const char* DriverErrorText() { return errorText.c_str(); }

void InstallPortDriver(const PortDriver& replacement) { driver = replacement; }

const PortDriver& BoundPortDriver() { return driver; }
