// libnt786-sim.so's entry points: the simulated board on the monotonic clock,
// its configuration from nt786sim.cfg and its log nt786lib.log, both in the
// working directory. A port call costs one clock_gettime (vDSO) and no
// allocation.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/driver_log.h"
#include "common/port_entry.h"
#include "nt786.h"
#include "sim/sim_board.h"
#include "sim/sim_config_describe.h"
#include "sim/sim_config_read.h"

namespace {

constexpr const char* kConfigFile = "nt786sim.cfg";
constexpr const char* kLogFile = "nt786lib.log";

struct SimDriver : PortEntryState {
  SimBoard board;
  bool ready = false;
  std::string initError;  // kept for DLL_GetErrorText
  uint64_t failedReads = 0;

  bool Admits(unsigned int) {
    if (ready) return true;
    errorText = kNotStartedText;
    return false;
  }
  // The board works out its state from the time of every access.
  uint64_t StampUs() const { return SinceInitUs(); }
  bool In(uint64_t us, unsigned int port, uint8_t& byte) {
    if (BoardRead(board, us, port, byte)) return true;
    errorText = "the board's reads fail (fault = read_fails)";
    if (failedReads++ == 0) LogLine(log, "error: reads fail (fault = read_fails)");
    return false;
  }
  bool Out(uint64_t us, unsigned int port, uint8_t byte) {
    BoardWrite(board, us, port, byte);
    return true;
  }

  ~SimDriver() {
    // At process exit (or unload) the log gets its summary, with the
    // conversions made since the last port access.
    if (log.level >= 1 && ready) {
      AdvanceBoard(board, SinceInitUs());
      LogLine(log, "conversions %llu, taken %llu, overruns %llu", (unsigned long long)board.conversions,
              (unsigned long long)board.taken, (unsigned long long)board.overruns);
    }
    LogClose(log);
  }
};

SimDriver driver;

void LogLines(DriverLog& log, const std::string& text) {
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    LogLine(log, "  %s", text.substr(from, end - from).c_str());
    from = end + 1;
  }
}

}  // namespace

extern "C" {

unsigned int DLL_Init(unsigned int debugLevel) {
  SimDriver& d = driver;
  d.ready = false;
  d.failedReads = 0;
  LogClose(d.log);
  SimConfig config;
  std::string error;
  ConfigStatus status = ReadSimConfig(kConfigFile, config, error);
  int level = static_cast<int>(debugLevel & 0xFF);
  if (status != ConfigStatus::kBad && config.trace > level) level = config.trace;
  if (!LogOpen(d.log, kLogFile, level) && status != ConfigStatus::kBad) {
    d.initError = LogOpenFailure(kLogFile);
    d.errorText = d.initError.c_str();
    return 0;
  }
  LogLine(d.log, "simulated Model 786 board: DLL_Init, debug level %u, log level %d", debugLevel & 0xFF,
          d.log.level);
  if (status == ConfigStatus::kBad) {
    d.initError = error;
    d.errorText = d.initError.c_str();
    LogLine(d.log, "error: %s", error.c_str());
    LogFlush(d.log);
    return 0;
  }
  LogLine(d.log, status == ConfigStatus::kNoFile ? "no %s: the defaults" : "configuration from %s:", kConfigFile);
  LogLines(d.log, DescribeSimConfig(config));
  LogFlush(d.log);
  ResetBoard(d.board, config);
  d.startNs = MonotonicNs();
  d.initError.clear();
  d.errorText = "";
  d.ready = true;
  return 1;
}

}  // extern "C"

NT786_PORT_ENTRY_POINTS(driver)
