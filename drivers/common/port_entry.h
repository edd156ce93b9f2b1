// The shape both drivers' port entry points share: the driver's own check of
// the call, a place for the byte, the access, the error text and the log
// line, in that order; NT786_PORT_ENTRY_POINTS defines the entry points on
// it. Each driver's record derives from PortEntryState and gives the parts
// that differ:
//   bool Admits(unsigned port)    false, with errorText set, to refuse the call
//   uint64_t StampUs()            the log time of an access
//   bool In(us, port, byte&)      false, with errorText set, when it failed
//   bool Out(us, port, byte)      the same for a write
#pragma once

#include <cstdint>

#include "common/driver_log.h"

inline constexpr const char* kNotStartedText = "DLL_Init has not succeeded";
inline constexpr const char* kNoPlaceText = "DLL_ReadPortUCHAR needs a place for the byte";

struct PortEntryState {
  DriverLog log;
  uint64_t startNs = 0;        // the last DLL_Init: the log's microseconds count from it
  const char* errorText = "";  // what DLL_GetErrorText gives

  uint64_t SinceInitUs() const { return (MonotonicNs() - startNs) / 1000; }
};

template <typename Driver>
unsigned int ReadPortEntry(Driver& d, unsigned int port, unsigned char* value) {
  if (!d.Admits(port)) return 0;
  if (value == nullptr) {
    d.errorText = kNoPlaceText;
    return 0;
  }
  const uint64_t us = d.StampUs();
  uint8_t byte = 0;
  if (!d.In(us, port, byte)) {
    LogRead(d.log, us, port, kLogReadFailed);
    return 0;
  }
  *value = byte;
  d.errorText = "";
  LogRead(d.log, us, port, byte);
  return 1;
}

template <typename Driver>
unsigned int WritePortEntry(Driver& d, unsigned int port, unsigned int value) {
  if (!d.Admits(port)) return 0;
  const uint64_t us = d.StampUs();
  const uint8_t byte = value & 0xFF;
  if (!d.Out(us, port, byte)) return 0;
  d.errorText = "";
  LogWrite(d.log, us, port, byte);
  return 1;
}

// A driver's port entry points and its DLL_GetErrorText over its record:
// the same three definitions in every driver, given once here.
#define NT786_PORT_ENTRY_POINTS(driver)                                                \
  extern "C" unsigned int DLL_ReadPortUCHAR(unsigned int port, unsigned char* value) { \
    return ReadPortEntry(driver, port, value);                                         \
  }                                                                                    \
  extern "C" unsigned int DLL_WritePortUCHAR(unsigned int port, unsigned int value) {  \
    return WritePortEntry(driver, port, value);                                        \
  }                                                                                    \
  extern "C" const char* DLL_GetErrorText(void) { return (driver).errorText; }
