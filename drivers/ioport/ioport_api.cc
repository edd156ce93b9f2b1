// libnt786-ioport.so's entry points: the real board through the kernel's port
// access. Ports outside 544..627 are refused, so a wrong address can never
// reach another device's registers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/driver_log.h"
#include "common/port_entry.h"
#include "ioport/ioport_access.h"
#include "nt786.h"

namespace {

constexpr const char* kLogFile = "nt786lib.log";

struct IoportDriver : PortEntryState {
  IoPorts ports;
  std::string why;  // the text DLL_GetErrorText gives after a failed DLL_Init
  char refusal[96] = "";
  uint64_t refusals = 0;  // since the last DLL_Init

  ~IoportDriver() { EndLog(); }

  // Each log ends with the count of its refusals.
  void EndLog() {
    if (refusals > 0) LogLine(log, "%llu port calls refused", (unsigned long long)refusals);
    LogClose(log);
    refusals = 0;
  }

  // A port outside the board's is refused, with the reason kept, before
  // anything else is looked at.
  bool Admits(unsigned int port) {
    if (!BoardPortInRange(port)) {
      snprintf(refusal, sizeof refusal, "port %u is outside the board's ports %u..%u", port, kFirstBoardPort,
               kLastBoardPort);
      if (refusals++ == 0) LogLine(log, "error: %s", refusal);
      errorText = refusal;
      return false;
    }
    if (!ports.open) {
      errorText = kNotStartedText;
      return false;
    }
    return true;
  }
  // Only a log reads the clock.
  uint64_t StampUs() const { return log.level >= 1 ? SinceInitUs() : 0; }
  bool In(uint64_t, unsigned int port, uint8_t& byte) {
    if (PortIn(ports, port, byte)) return true;
    errorText = "the port read failed";
    return false;
  }
  bool Out(uint64_t, unsigned int port, uint8_t byte) {
    if (PortOut(ports, port, byte)) return true;
    errorText = "the port write failed";
    return false;
  }
};

IoportDriver driver;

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
  LogLine(d.log, "Model 786 port driver: DLL_Init, debug level %d, ports %u..%u by %s", level, kFirstBoardPort,
          kLastBoardPort, NativePortMethod() == PortMethod::kIoperm ? "ioperm" : "/dev/port");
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

}  // extern "C"

NT786_PORT_ENTRY_POINTS(driver)
