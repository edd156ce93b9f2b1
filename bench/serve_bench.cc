// What a MEASure? costs a client of adc786 serve beyond the conversions it
// waits for. Build and run:
//
//   cmake --build build --target serve_bench adc786 e2e_driver && build/serve_bench [QUERIES]
//
// The build's adc786 serve runs on the simulated board (3.58 MHz class) in
// a folder of its own, on a free loopback port; a raw socket (TCP_NODELAY)
// asks one query at a time and times each round trip: *STB? (no board
// work: socket, parse, answer), and MEAS? (@0) of an input already settled
// with averaging 1 and 16. The conversions are timed apart, in this process,
// through the same driver: ReadVolts of the same input at the same pace
// (each call after a pause as long as a *STB? round trip), so that it waits
// for the board's results as the server's does. "beyond" is the round trip
// less that conversion time. QUERIES (default 3000) per row.
//
// Then runs, each in a server of its own: a one-point scan at the highest
// rate the set-up allows (TRIG:TIM MIN: 1000 scans a second, where the
// simulated board's MaxScanRate caps it), read with DATA:REMove? as fast as
// the client can, in ASCii and in REAL,64, for SECONDS each (default 60),
// with the readings waiting (DATA:POINts?) seen before each take: the most,
// overall and in each sixth of the run, so that growth would show. Then the
// start lag of each scan (its first status read less its grid time) from
// the board's trace (trace = 2) of a run of 10 s with a client reading all
// the time beside the same run with no client reading, p99 side by side.
//   build/serve_bench [QUERIES [SECONDS]]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_child.h"
#include "bench/scan_trace.h"
#include "board/clock_class.h"
#include "board/converter.h"
#include "board/model786.h"

namespace {

constexpr const char* kSimConfig = "clock = 3.58MHz\nnoise_uv = 15\ninput.0 = dc 1.25\n";

struct Spread {
  double mean = 0, p50 = 0, p99 = 0, max = 0;
};

Spread SpreadOf(std::vector<double> micros) {
  Spread s;
  if (micros.empty()) return s;
  std::sort(micros.begin(), micros.end());
  double sum = 0;
  for (const double m : micros) sum += m;
  s.mean = sum / static_cast<double>(micros.size());
  s.p50 = micros[micros.size() / 2];
  s.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  s.max = micros.back();
  return s;
}

// adc786 serve in dir, with its standard error on a pipe until it listens.
struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  int errors = -1;
};

bool StartServer(const std::string& dir, ServerProcess& server) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  server.pid = fork();
  if (server.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a benchmark cut short leaves no server behind
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("LD_LIBRARY_PATH", ADC786_E2E_DRIVER_DIR, 1);
    unsetenv("ADC786_DRIVER");
    const std::string program = std::string(ADC786_BUILD_DIR) + "/adc786";
    execl(program.c_str(), program.c_str(), "serve", "--listen", "127.0.0.1:0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  server.errors = pipeFds[0];
  std::string text;
  char bytes[512];
  const std::string marker = "listening on 127.0.0.1:";
  for (;;) {
    const ssize_t n = read(server.errors, bytes, sizeof bytes);
    if (n <= 0) {
      fprintf(stderr, "serve_bench: adc786 serve ended: %s\n", text.c_str());
      return false;
    }
    text.append(bytes, static_cast<size_t>(n));
    const size_t at = text.find(marker);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      server.port = atoi(text.c_str() + at + marker.size());
      return true;
    }
  }
}

void StopServer(ServerProcess& server) {
  if (server.pid > 0) {
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
  }
  if (server.errors >= 0) close(server.errors);
}

class Client {
 public:
  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  // Sends the line and reads its answer line; "" when the connection broke.
  std::string Ask(const std::string& line) {
    if (!Send(line)) return "";
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string answer = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return answer;
      }
      if (!Receive()) return "";
    }
  }
  // Sends the query and reads its answer, one IEEE 488.2 definite-length
  // block of doubles and its "\n": the count of doubles, -1 when the
  // answer is no block or the connection broke.
  long AskBlock(const std::string& line) {
    if (!Send(line)) return -1;
    while (buffer_.size() < 2)
      if (!Receive()) return -1;
    if (buffer_[0] != '#' || buffer_[1] < '1' || buffer_[1] > '9') return -1;
    const size_t digits = static_cast<size_t>(buffer_[1] - '0');
    while (buffer_.size() < 2 + digits)
      if (!Receive()) return -1;
    const size_t length = std::stoul(buffer_.substr(2, digits));
    const size_t whole = 2 + digits + length + 1;
    while (buffer_.size() < whole)
      if (!Receive()) return -1;
    buffer_.erase(0, whole);
    return static_cast<long>(length / sizeof(double));
  }

 private:
  bool Send(const std::string& line) {
    const std::string out = line + "\n";
    return send(fd_, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
  }
  bool Receive() {
    char bytes[65536];
    const ssize_t n = recv(fd_, bytes, sizeof bytes, 0);
    if (n <= 0) return false;
    buffer_.append(bytes, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
};

std::vector<double> RoundTrips(Client& client, const std::string& query, int count) {
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint64_t start = MonotonicMicros();
    if (client.Ask(query).empty()) break;
    micros.push_back(static_cast<double>(MonotonicMicros() - start));
  }
  return micros;
}

void SpinMicros(double micros) {
  const uint64_t start = MonotonicMicros();
  while (static_cast<double>(MonotonicMicros() - start) < micros) {
  }
}

// ReadVolts of input 0, each after a pause of gapMicros, in this process.
bool Conversions(const std::string& dir, uint32_t averaging, double gapMicros, int count,
                 std::vector<double>& micros) {
  if (chdir(dir.c_str()) != 0) return false;
  static Configuration cfg;
  static bool started = false;
  ChildReport report;
  if (!started && !StartBoard(cfg, report)) {
    fprintf(stderr, "serve_bench: %s\n", report.error);
    return false;
  }
  started = true;
  cfg.channelCode = 0;
  cfg.averaging = averaging;
  SelectInput(cfg, 0);
  WaitSettling(cfg);
  for (int i = 0; i < count; ++i) {
    SpinMicros(gapMicros);
    const uint64_t start = MonotonicMicros();
    if (ReadVolts(cfg) == kTimedOutVolts) return false;
    micros.push_back(static_cast<double>(MonotonicMicros() - start));
  }
  return true;
}

void PrintRow(const char* what, const Spread& trip, const Spread* conversion) {
  printf("  %-26s %8.1f %8.1f %8.1f %8.1f", what, trip.mean, trip.p50, trip.p99, trip.max);
  if (conversion != nullptr)
    printf("   %8.1f %8.1f %8.1f   %8.1f %8.1f\n", conversion->mean, conversion->p50, conversion->p99,
           trip.mean - conversion->mean, trip.p50 - conversion->p50);
  else
    printf("   %8s %8s %8s   %8.1f %8.1f\n", "-", "-", "-", trip.mean, trip.p50);
}

// --- runs ------------------------------------------------------------------

constexpr int kDepthSlices = 6;
constexpr double kLagSeconds = 10.0;
// Longer than any wait inside a run at this rate, shorter than the settling
// wait (142 ms) that comes before it.
constexpr uint64_t kSettlingPauseUs = 100000;

struct ReadRun {
  bool ok = false;
  std::string note;
  double periodS = 0;
  uint64_t scans = 0;
  uint64_t readings = 0;
  uint64_t takes = 0;  // DATA:REMove? that answered readings
  uint64_t looks = 0;  // STAT:OPER:COND?;:DATA:POINts? asked
  uint64_t maxDepth = 0;
  uint64_t sliceMax[kDepthSlices] = {};
  double seconds = 0;
  std::string error;  // SYST:ERR? after the run
};

int64_t Field(const std::string& answer, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = answer.find(';', start);
    if (start == std::string::npos) return -1;
    ++start;
  }
  return atoll(answer.c_str() + start);
}

long CountAscii(const std::string& answer) {
  if (answer.empty()) return 0;
  return 1 + static_cast<long>(std::count(answer.begin(), answer.end(), ','));
}

// A one-point run of `seconds` at TRIG:TIM MIN. With read, every reading
// is taken as it comes (DATA:POINts?, then DATA:REMove? of all waiting)
// until the run has ended; without, the client sleeps through the run and
// then only looks, every 10 ms, whether it has ended, and takes the
// readings after it.
ReadRun RunAndRead(Client& client, bool binary, double seconds, bool read) {
  ReadRun r;
  if (client.Ask(std::string("*RST;*CLS;:ROUT:SCAN (@0);:ROUT:CHAN:DEL 0;:TRIG:TIM MIN;:FORM ") +
                 (binary ? "REAL,64" : "ASC") + ";*OPC?") != "1") {
    r.note = "no answer to the set-up";
    return r;
  }
  r.periodS = atof(client.Ask("TRIG:TIM?").c_str());
  r.scans = static_cast<uint64_t>(std::llround(seconds / r.periodS));
  // *CLS: the delay below the settling time is a warning that one point
  // does not need.
  if (client.Ask("TRIG:COUN " + std::to_string(r.scans) + ";*CLS;:INIT;:STAT:OPER:COND?") != "16") {
    r.note = "the run did not start: " + client.Ask("SYST:ERR?");
    return r;
  }
  const uint64_t start = MonotonicMicros();
  const double runSeconds = static_cast<double>(r.scans) * r.periodS;
  if (!read) std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds));
  for (;;) {
    const std::string state = client.Ask("STAT:OPER:COND?;:DATA:POIN?");
    if (state.empty()) {
      r.note = "the connection broke";
      return r;
    }
    ++r.looks;
    const bool running = (Field(state, 0) & 16) != 0;
    const uint64_t waiting = static_cast<uint64_t>(std::max<int64_t>(Field(state, 1), 0));
    const double elapsed = static_cast<double>(MonotonicMicros() - start) * 1e-6;
    if (read && running) {
      const int slice = std::min(kDepthSlices - 1, static_cast<int>(elapsed / runSeconds * kDepthSlices));
      r.sliceMax[slice] = std::max(r.sliceMax[slice], waiting);
      r.maxDepth = std::max(r.maxDepth, waiting);
    }
    if (waiting == 0 && !running) break;
    if (!read && running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (!running && r.seconds == 0) r.seconds = elapsed;
    if (waiting == 0) continue;
    const std::string take = "DATA:REM? " + std::to_string(waiting);
    const long n = binary ? client.AskBlock(take) : CountAscii(client.Ask(take));
    if (n <= 0) {
      r.note = "DATA:REMove? answered no readings";
      return r;
    }
    r.readings += static_cast<uint64_t>(n);
    ++r.takes;
  }
  if (r.seconds == 0) r.seconds = static_cast<double>(MonotonicMicros() - start) * 1e-6;
  r.error = client.Ask("SYST:ERR?");
  r.ok = true;
  return r;
}

struct LagRun {
  bool ok = false;
  std::string note;
  ReadRun run;
  Stats lag;
};

// The run's scans in the board's trace of a server that made one run: the
// accesses after the last pause of settling length (the one before the run;
// no wait inside the run is as long, and nothing touches the board after).
bool StartLags(const std::string& tracePath, const ReadRun& run, Stats& lag) {
  std::vector<TraceAccess> accesses;
  if (!ReadTrace(tracePath, accesses)) return false;
  std::vector<TraceAccess> board;
  for (const TraceAccess& a : accesses)
    if (a.port >= kBase && a.port < kBase + kBoardPorts) board.push_back(a);
  size_t last = board.size();
  for (size_t i = 0; i + 1 < board.size(); ++i)
    if (board[i].count == 1 && board[i + 1].us - board[i].us >= kSettlingPauseUs) last = i;
  if (last == board.size()) return false;
  uint64_t pauseUs = 0;
  const std::vector<TraceAccess> tail(board.begin() + static_cast<long>(last), board.end());
  const std::vector<TraceConversion> conversions =
      FindConversions(RunAfterPause(tail, kBase, kSettlingPauseUs, pauseUs), kBase);
  ScanLayout layout;
  layout.points = 1;
  layout.averaging = 1;
  layout.periodUs = run.periodS * 1e6;
  // The build's own server counts microseconds: its grid is read from the
  // earliest scan, as the streamed runs' is, never taken for a millisecond
  // clock because a stop of the thread before scan 0 made the rest look early.
  layout.originAtEarliest = true;
  const size_t inRun = std::min(conversions.size(), 1 + static_cast<size_t>(run.scans));
  const std::vector<TraceConversion> ofRun(conversions.begin(), conversions.begin() + static_cast<long>(inRun));
  const ScanTiming timing = AnalyseScanRun(ofRun, layout);
  lag = Summarise(timing.startLagUs);
  return lag.n > 0;
}

LagRun MeasureLag(bool read, bool binary) {
  LagRun m;
  const std::string dir = MakeWorkDir(std::string(kSimConfig) + "trace = 2\n");
  ServerProcess server;
  if (dir.empty() || !StartServer(dir, server)) {
    m.note = "no server";
  } else {
    Client client;
    if (client.Connect(server.port)) m.run = RunAndRead(client, binary, kLagSeconds, read);
    StopServer(server);
    if (!m.run.ok)
      m.note = m.run.note;
    else if (!StartLags(dir + "/nt786lib.log", m.run, m.lag))
      m.note = "no run in the board's trace";
    else
      m.ok = true;
  }
  if (!dir.empty()) RemoveWorkDir(dir);
  return m;
}

void PrintReadRun(const char* what, const ReadRun& r) {
  if (!r.ok) {
    printf("  %-22s failed: %s\n", what, r.note.c_str());
    return;
  }
  printf("  %-22s %7.1f %7llu %9llu %7llu %8.0f %8llu  ", what, r.seconds,
         static_cast<unsigned long long>(r.scans), static_cast<unsigned long long>(r.readings),
         static_cast<unsigned long long>(r.takes), static_cast<double>(r.looks) / r.seconds,
         static_cast<unsigned long long>(r.maxDepth));
  for (const uint64_t m : r.sliceMax) printf(" %4llu", static_cast<unsigned long long>(m));
  printf("   %s\n", r.error.c_str());
}

void PrintLag(const char* what, const LagRun& m) {
  if (!m.ok) {
    printf("  %-34s failed: %s\n", what, m.note.c_str());
    return;
  }
  printf("  %-34s %7zu %8.1f %8.1f %8.1f %8.1f   %llu readings, %s\n", what, m.lag.n, m.lag.min, m.lag.mean,
         m.lag.p99, m.lag.max, static_cast<unsigned long long>(m.run.readings), m.run.error.c_str());
}

void BenchRuns(Client& client, double seconds) {
  const ReadRun ascii = RunAndRead(client, false, seconds, true);
  const ReadRun real = RunAndRead(client, true, seconds, true);
  printf(
      "\nA one-point scan (@0) at TRIG:TIM MIN (%.4g s: %.0f scans/s, the simulated board's cap), read with\n"
      "DATA:REMove? of all waiting after each DATA:POINts?; load %s\n",
      ascii.periodS, ascii.periodS > 0 ? 1 / ascii.periodS : 0.0, LoadAverage().c_str());
  printf("  %-22s %7s %7s %9s %7s %8s %8s   %-29s   %s\n", "format", "seconds", "scans", "readings", "takes",
         "looks/s", "most", "most waiting, each sixth", "error queue after");
  PrintReadRun("ASCii", ascii);
  PrintReadRun("REAL,64", real);

  const LagRun idle = MeasureLag(false, false);
  const LagRun readAscii = MeasureLag(true, false);
  const LagRun readReal = MeasureLag(true, true);
  printf(
      "\nStart lag of each scan of a %.0f s run (first status read - grid time, us; the board's trace on, as\n"
      "the only record of a server's run), each in a server of its own; load %s\n",
      kLagSeconds, LoadAverage().c_str());
  printf("  %-34s %7s %8s %8s %8s %8s\n", "", "scans", "min", "mean", "p99", "max");
  PrintLag("no client reading", idle);
  PrintLag("a client reading, ASCii", readAscii);
  PrintLag("a client reading, REAL,64", readReal);
  if (idle.ok && readAscii.ok && readReal.ok)
    printf("  p99 with a client reading - without: ASCii %+.1f us, REAL,64 %+.1f us\n",
           readAscii.lag.p99 - idle.lag.p99, readReal.lag.p99 - idle.lag.p99);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(100, atoi(argv[1])) : 3000;
  const double runSeconds = argc > 2 ? std::max(1.0, atof(argv[2])) : 60.0;
  const std::string serverDir = MakeWorkDir(kSimConfig);
  const std::string boardDir = MakeWorkDir(kSimConfig);
  if (serverDir.empty() || boardDir.empty()) return 1;
  ServerProcess server;
  int status = 1;
  if (StartServer(serverDir, server)) {
    Client client;
    if (client.Connect(server.port) && client.Ask("*IDN?").rfind("adc786,", 0) == 0) {
      client.Ask("*RST;MEAS? (@0)");  // selects and settles input 0
      RoundTrips(client, "*STB?", 200);
      const Spread statusByte = SpreadOf(RoundTrips(client, "*STB?", count));
      const Spread one = SpreadOf(RoundTrips(client, "MEAS? (@0)", count));
      client.Ask("AVER:COUN 16;*OPC?");
      const Spread sixteen = SpreadOf(RoundTrips(client, "MEAS? (@0)", count / 4));
      std::vector<double> convertOne, convertSixteen;
      const bool converted = Conversions(boardDir, 1, statusByte.p50, count, convertOne) &&
                             Conversions(boardDir, 16, statusByte.p50, count / 4, convertSixteen);
      if (converted) {
        const Spread c1 = SpreadOf(convertOne), c16 = SpreadOf(convertSixteen);
        printf(
            "adc786 serve over loopback, simulated board, 3.58 MHz class (a result every %.1f us); "
            "load %s\n",
            1e6 / 3500.0, LoadAverage().c_str());
        printf("  %-26s %35s   %26s   %17s\n", "", "round trip, us", "conversions, us", "beyond, us");
        printf("  %-26s %8s %8s %8s %8s   %8s %8s %8s   %8s %8s\n", "query", "mean", "p50", "p99", "max", "mean",
               "p50", "p99", "mean", "p50");
        PrintRow("*STB?", statusByte, nullptr);
        PrintRow("MEAS? (@0), averaging 1", one, &c1);
        PrintRow("MEAS? (@0), averaging 16", sixteen, &c16);
        printf("  (%d queries a row, %d with averaging 16)\n", count, count / 4);
        fflush(stdout);
        BenchRuns(client, runSeconds);
        status = 0;
      }
    } else {
      fprintf(stderr, "serve_bench: no answer from adc786 serve on port %d\n", server.port);
    }
  }
  StopServer(server);
  RemoveWorkDir(serverDir);
  RemoveWorkDir(boardDir);
  return status;
}
