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
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_child.h"
#include "board/clock_class.h"
#include "board/converter.h"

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
    const std::string out = line + "\n";
    if (send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return "";
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string answer = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return answer;
      }
      char bytes[4096];
      const ssize_t n = recv(fd_, bytes, sizeof bytes, 0);
      if (n <= 0) return "";
      buffer_.append(bytes, static_cast<size_t>(n));
    }
  }

 private:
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
    if (ReadVolts(cfg) == -10.0) return false;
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

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(100, atoi(argv[1])) : 3000;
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
        printf("adc786 serve over loopback, simulated board, 3.58 MHz class (a result every %.1f us); "
               "load %s\n",
               1e6 / 3500.0, LoadAverage().c_str());
        printf("  %-26s %35s   %26s   %17s\n", "", "round trip, us", "conversions, us", "beyond, us");
        printf("  %-26s %8s %8s %8s %8s   %8s %8s %8s   %8s %8s\n", "query", "mean", "p50", "p99", "max", "mean",
               "p50", "p99", "mean", "p50");
        PrintRow("*STB?", statusByte, nullptr);
        PrintRow("MEAS? (@0), averaging 1", one, &c1);
        PrintRow("MEAS? (@0), averaging 16", sixteen, &c16);
        printf("  (%d queries a row, %d with averaging 16)\n", count, count / 4);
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
