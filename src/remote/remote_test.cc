// The remote room against what it meets: addresses as users type them,
// readings as a server words them, and a scripted server on a socket pair
// that hands out a run's readings, ends it, or goes away in the middle.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "board/model786.h"
#include "remote/remote_address.h"
#include "remote/remote_scan.h"
#include "remote/scpi_client.h"
#include "stream/scan_queue.h"

namespace {

TEST(RemoteAddress, TakesHostsAddressesAndPorts) {
  const struct {
    const char* text;
    const char* host;
    const char* port;
  } good[] = {{"lab-pc", "lab-pc", "5025"},
              {"lab-pc:5026", "lab-pc", "5026"},
              {"192.168.1.20:1", "192.168.1.20", "1"},
              {"[::1]", "::1", "5025"},
              {"[fe80::1%eth0]:65535", "fe80::1%eth0", "65535"}};
  for (const auto& c : good) {
    RemoteAddress address;
    std::string error;
    ASSERT_TRUE(ParseRemoteAddress(c.text, address, error)) << c.text << ": " << error;
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
  }
  for (const char* bad :
       {"", ":5025", "lab:", "lab:0", "lab:65536", "lab:50x", "::1", "[::1", "[::1]5025", "la b:5025"}) {
    RemoteAddress address;
    std::string error;
    EXPECT_FALSE(ParseRemoteAddress(bad, address, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  EXPECT_EQ(RemoteAddressText({"::1", "5025"}), "[::1]:5025");
  EXPECT_EQ(RemoteAddressText({"lab", "7"}), "lab:7");
}

std::string Nr3(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%+.*E", digits - 1, value);
  return text;
}

// A run's readings come back as the very codes they were scaled from, from
// the shortest exact text and from the seven digits a 20-bit reading needs.
TEST(RemoteReadings, GiveBackTheirCodes) {
  for (const uint32_t polarity : {kBipolarRange, kUnipolarRange})
    for (const uint32_t code : {0u, 1u, 2u, 524287u, 524288u, 655360u, 1048574u, kHighestCode}) {
      const double volts = ReadingVolts(code, polarity);
      EXPECT_EQ(ScanCodeOf(volts, polarity), code) << code;
      EXPECT_EQ(ScanCodeOf(std::strtod(Nr3(volts, 7).c_str(), nullptr), polarity), code) << Nr3(volts, 7);
    }
  // A polled reading is the mean of its conversions: the same double again
  // wherever the text resolves the sum.
  for (const uint32_t averaging : {1u, 3u, 16u})
    for (const uint64_t sum : {0ull, 655360ull * 3 + 1, 1048575ull * 16}) {
      if (sum > kHighestCode * averaging) continue;
      const double volts = ReadingVolts(static_cast<double>(sum) / averaging, kBipolarRange);
      EXPECT_EQ(ReadingOf(std::strtod(Nr3(volts, 17).c_str(), nullptr), kBipolarRange, averaging), volts);
      EXPECT_EQ(ReadingOf(std::strtod(Nr3(volts, 9).c_str(), nullptr), kBipolarRange, averaging), volts);
    }
}

// A server that answers each round from a list of scans: `perRound` scans a
// round while it has them, the run going on until they are all taken; or
// the connection closed once `closeAfter` rounds were answered.
struct ScriptedServer {
  int fd = -1;
  std::vector<std::vector<uint32_t>> scans;
  size_t perRound = 3;
  int closeAfter = -1;
  bool endedByInput = false;
  std::vector<std::string> lines;
  std::thread thread;

  void Serve() {
    size_t next = 0;
    std::string input;
    int rounds = 0;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      input.append(chunk, static_cast<size_t>(n));
      size_t end;
      while ((end = input.find('\n')) != std::string::npos) {
        const std::string line = input.substr(0, end);
        input.erase(0, end + 1);
        lines.push_back(line);
        if (rounds == closeAfter) {
          ::close(fd);
          return;
        }
        std::string answer;
        if (line.rfind("DATA:REM?", 0) == 0) {
          ++rounds;
          for (size_t s = 0; s < perRound && next < scans.size(); ++s, ++next)
            for (const uint32_t code : scans[next]) {
              if (!answer.empty()) answer += ',';
              answer += Nr3(ReadingVolts(code, kBipolarRange), 8);
            }
          answer += next < scans.size() ? ";16" : endedByInput ? ";256" : ";0";
        } else if (line.rfind("SYST:ERR?", 0) == 0) {
          answer = "0,\"No error\"";
        } else {
          answer = "0";
        }
        answer += '\n';
        if (::write(fd, answer.data(), answer.size()) < 0) return;
      }
    }
    ::close(fd);
  }
};

struct PullCase : ::testing::Test {
  ScpiClient client;
  ScriptedServer server;
  void Start() {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    client.Adopt(pair[0]);
    server.fd = pair[1];
    server.thread = std::thread([this] { server.Serve(); });
  }
  void TearDown() override {
    client.Close();
    if (server.thread.joinable()) server.thread.join();
  }
};

TEST_F(PullCase, TakesEveryScanInOrderAndTellsHowTheRunEnded) {
  for (uint32_t s = 0; s < 10; ++s) server.scans.push_back({600000 + s, 1000 + s});
  Start();
  ScanQueue queue(16, 2);
  const ScanRunEnd end = PullRemoteScans(client, queue, RemoteRun{10, 2, kBipolarRange, 1000, nullptr});
  EXPECT_EQ(end.result, ScanResult::kComplete);
  EXPECT_EQ(end.completed, 10u);
  ASSERT_EQ(queue.Available(), 10u);
  for (uint32_t s = 0; s < 10; ++s) {
    EXPECT_EQ(queue.Codes(s)[0], 600000 + s);
    EXPECT_EQ(queue.Codes(s)[1], 1000 + s);
  }
  EXPECT_TRUE(queue.Ended());
  EXPECT_EQ(server.lines.front(), "DATA:REM? 20;:STAT:OPER:COND?");
}

TEST_F(PullCase, AnEndByTheDigitalInputIsTheLocalRunsEnd) {
  for (uint32_t s = 0; s < 4; ++s) server.scans.push_back({s});
  server.endedByInput = true;
  Start();
  ScanQueue queue(16, 1);
  const ScanRunEnd end = PullRemoteScans(client, queue, RemoteRun{0, 1, kBipolarRange, 1000, nullptr});
  EXPECT_EQ(end.result, ScanResult::kStoppedByInput);
  EXPECT_EQ(end.completed, 4u);
}

TEST_F(PullCase, ALostConnectionKeepsEveryScanReceived) {
  for (uint32_t s = 0; s < 30; ++s) server.scans.push_back({s, s});
  server.closeAfter = 2;
  Start();
  ScanQueue queue(64, 2);
  const ScanRunEnd end = PullRemoteScans(client, queue, RemoteRun{30, 2, kBipolarRange, 1000, nullptr});
  EXPECT_EQ(end.result, kScanConnectionLost);
  EXPECT_EQ(end.completed, 6u);
  EXPECT_EQ(queue.Available(), 6u);
  EXPECT_EQ(client.Failure(), "it was closed by the server");
}

TEST_F(PullCase, AFullQueueAbortsTheRemoteRun) {
  for (uint32_t s = 0; s < 40; ++s) server.scans.push_back({s});
  Start();
  ScanQueue queue(16, 1);  // nobody reads it
  const ScanRunEnd end = PullRemoteScans(client, queue, RemoteRun{40, 1, kBipolarRange, 1000, nullptr});
  EXPECT_EQ(end.result, ScanResult::kStoreFull);
  EXPECT_EQ(end.completed, 16u);
  EXPECT_EQ(server.lines.back(), "ABOR;:SYST:ERR:COUN?");
}

}  // namespace
