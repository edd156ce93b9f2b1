// Binds the port I/O driver library at run time (dlopen of libnt786.so) and
// wraps its entry points; every port access of the program goes through here.
#pragma once

#include <cstdint>

#include "nt786.h"

// The bound entry points. Tests put a scripted double here with
// InstallPortDriver; before a successful binding every call fails.
struct PortDriver {
  DLL_Init_fn init;
  DLL_ReadPortUCHAR_fn read;
  DLL_WritePortUCHAR_fn write;
  DLL_GetErrorText_fn errorText;  // may be null: the library has none
};

// dlopen by bare name (ADC786_DRIVER's choice, or libnt786.so); false when it
// cannot be loaded or the variable names no driver.
bool LoadLibraries();
// LoadLibraries' work for a given file name or path (tests bind their own
// small libraries with it); a library already held is released first.
bool LoadLibraryFile(const char* file);
bool CheckLibFuncs();  // the three entry points in order; unloads on the first missing
bool FreeLibraries();  // unloads if loaded; always true
// The bound driver's DLL_Init with the debug level: true when the driver is
// ready. (Named apart from the driver's own entry point, which a program
// linked with a driver would otherwise meet under the same name.)
bool InitDriver(uint8_t debugLevel);
// Why the last binding step failed: dlerror()'s text, the missing symbol, or
// the driver's DLL_GetErrorText(); "" when there is nothing to say.
const char* DriverErrorText();

void InstallPortDriver(const PortDriver& driver);  // test seam
const PortDriver& BoundPortDriver();

// True when the driver wrote the byte.
inline bool WritePortByte(uint32_t port, uint32_t value) {
  return (BoundPortDriver().write(port, value) & 0xFF) != 0;
}
// The byte read, or 0 when the read failed.
inline uint16_t ReadPortByte(uint32_t port) {
  unsigned char value = 0;
  return (BoundPortDriver().read(port, &value) & 0xFF) != 0 ? value : 0;
}
