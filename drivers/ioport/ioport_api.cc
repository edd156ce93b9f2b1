// libnt786-ioport.so's entry points: the real board through the kernel's port
// access. Ports outside 544..627 are refused, so a wrong address can never
// reach another device's registers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/driver_log.h"
#include "ioport/ioport_access.h"
#include "nt786.h"

namespace {

constexpr const char* kLogFile = "nt786lib.log";

struct IoportDriver {
  IoPorts ports;
  DriverLog log;
  uint64_t startNs = 0;
  std::string why;  // the text DLL_GetErrorText gives
  const char* errorText = "";
  char refusal[96] = "";
  uint64_t refusals = 0;  // since the last DLL_Init

  ~IoportDriver() { EndLog(); }

  // Each log ends with the count of its refusals.
  void EndLog() {
    if (refusals > 0) LogLine(log, "%llu port calls refused", (unsigned long long)refusals);
    LogClose(log);
    refusals = 0;
  }
};

IoportDriver driver;

uint64_t NowUs() { return (MonotonicNs() - driver.startNs) / 1000; }

// False, with the reason kept, when the call may not touch port.
bool Allowed(IoportDriver& d, unsigned int port) {
  if (!BoardPortInRange(port)) {
    snprintf(d.refusal, sizeof d.refusal, "port %u is outside the board's ports %u..%u", port,
             kFirstBoardPort, kLastBoardPort);
    if (d.refusals++ == 0) LogLine(d.log, "error: %s", d.refusal);
    d.errorText = d.refusal;
    return false;
  }
  if (!d.ports.open) {
    d.errorText = "DLL_Init has not succeeded";
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

unsigned int DLL_Init(unsigned int debugLevel) {
  IoportDriver& d = driver;
  // The log starts afresh: its first refusal and its count of them are this
  // DLL_Init's own.
  d.EndLog();
  ClosePorts(d.ports);
  d.startNs = MonotonicNs();
  int level = static_cast<int>(debugLevel & 0xFF);
  if (!LogOpen(d.log, kLogFile, level)) {
    d.why = LogOpenFailure(kLogFile);
    d.errorText = d.why.c_str();
    return 0;
  }
  LogLine(d.log, "Model 786 port driver: DLL_Init, debug level %d, ports %u..%u by %s", level,
          kFirstBoardPort, kLastBoardPort,
          NativePortMethod() == PortMethod::kIoperm ? "ioperm" : "/dev/port");
  if (!OpenPorts(d.ports, NativePortMethod(), d.why)) {
    LogLine(d.log, "error: %s", d.why.c_str());
    LogFlush(d.log);
    d.errorText = d.why.c_str();
    return 0;
  }
  LogFlush(d.log);
  d.errorText = "";
  return 1;
}

unsigned int DLL_ReadPortUCHAR(unsigned int port, unsigned char* value) {
  IoportDriver& d = driver;
  if (!Allowed(d, port)) return 0;
  if (value == nullptr) {
    d.errorText = "DLL_ReadPortUCHAR needs a place for the byte";
    return 0;
  }
  uint64_t now = d.log.level >= 1 ? NowUs() : 0;
  uint8_t byte = 0;
  if (!PortIn(d.ports, port, byte)) {
    d.errorText = "the port read failed";
    LogRead(d.log, now, port, kLogReadFailed);
    return 0;
  }
  *value = byte;
  d.errorText = "";
  LogRead(d.log, now, port, byte);
  return 1;
}

unsigned int DLL_WritePortUCHAR(unsigned int port, unsigned int value) {
  IoportDriver& d = driver;
  if (!Allowed(d, port)) return 0;
  uint64_t now = d.log.level >= 1 ? NowUs() : 0;
  if (!PortOut(d.ports, port, value & 0xFF)) {
    d.errorText = "the port write failed";
    return 0;
  }
  d.errorText = "";
  LogWrite(d.log, now, port, value & 0xFF);
  return 1;
}

const char* DLL_GetErrorText(void) { return driver.errorText; }

}  // extern "C"
