// Which driver the bound entry points belong to, told by the library that
// holds them, so that what depends on the driver (the advice when it fails,
// the board's lock) needs no entry point of its own in the driver.
#pragma once

#include <string>

#include "board/driver_choice.h"

// The driver of the library that holds the bound DLL_Init: by its SONAME,
// which a copy under another file name keeps, else by its file name after
// links. libnt786.so is the driver this build installs under that name.
// kUnknown for anything else (a test's double, a library of another maker).
DriverKind BoundDriverKind();

// The SONAME of the loaded object holding address; "" when it has none.
std::string SonameOf(const void* address);

// path with every link followed (realpath); "" when it cannot be resolved.
std::string RealPath(const char* path);
