// A SCPI client on a raw TCP socket, as adc786 serve is reached: lines
// out, answer lines back, each wait held to a time limit, and the one
// query pattern the remote commands use, whose answer always comes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/remote_address.h"

enum class RemoteStatus {
  kOk,
  kLost,     // the connection closed, failed or gave no answer in time: Failure() says which
  kStopped,  // a stop request ended a stoppable wait
};

class ScpiClient {
 public:
  ScpiClient() = default;
  ~ScpiClient();
  ScpiClient(const ScpiClient&) = delete;
  ScpiClient& operator=(const ScpiClient&) = delete;

  // Connects to the first address the host resolves to that takes the
  // connection within timeoutMs; false with the reason in error.
  bool Connect(const RemoteAddress& address, int timeoutMs, std::string& error);
  // Takes a connected socket instead (a test's end of a socket pair).
  void Adopt(int fd);
  void Close();

  // A stoppable wait ends with kStopped once stop() is true, within 50 ms.
  void SetStop(bool (*stop)()) { stop_ = stop; }

  // Sends line and its "\n".
  RemoteStatus Send(std::string_view line, int timeoutMs);
  // The next answer line, without its "\n".
  RemoteStatus ReadLine(std::string& line, int timeoutMs, bool stoppable = false);

  // Why the connection was lost: "it was closed by the server",
  // "Connection reset by peer", "no answer within 15 s".
  const std::string& Failure() const { return failure_; }

 private:
  RemoteStatus Lose(std::string why);

  int fd_ = -1;
  std::string input_;
  size_t scanned_ = 0;  // input_ before this holds no "\n"
  std::string failure_;
  bool (*stop_)() = nullptr;
};

// One query with the error count behind it ("<query>;:SYST:ERR:COUN?"):
// the count is answered whatever the query does, so a query refused with
// no answer of its own never leaves the client waiting. answer is the
// query's answer (empty when it gave none, or for a command), errors the
// entries waiting in the error queue after it.
RemoteStatus Ask(ScpiClient& client, std::string_view query, std::string& answer, uint64_t& errors, int timeoutMs,
                 bool stoppable = false);
// The same with another query that always answers behind it
// (":STAT:OPER:COND?"): its answer in last.
RemoteStatus AskWith(ScpiClient& client, std::string_view query, std::string_view behind, std::string& answer,
                     std::string& last, int timeoutMs, bool stoppable = false);

// Empties the error queue: its entries oldest first, each as
// SYSTem:ERRor? gives it (-240,"Hardware error;...").
RemoteStatus TakeErrors(ScpiClient& client, std::vector<std::string>& entries, int timeoutMs);

// The number an error entry starts with; 0 when there is none.
int ErrorNumber(const std::string& entry);
