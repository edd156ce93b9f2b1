// The listening socket on a thread of its own: each connection is accepted
// at once, dropped when its peer has already gone, refused with a line
// while a client holds the board, or handed to the server's loop. So a
// long command of the client (a self-test, a calibration) never keeps the
// next connection waiting for its refusal. A connection that comes while
// the holder's own has ended (closed or reset, not yet seen by the loop)
// waits up to kHandOverGrace for the board instead of being refused, so a
// fast reconnect gets it.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "serve/listener.h"
#include "serve/unique_fd.h"

struct Arrival {
  UniqueFd fd;
  std::string peer;
};

inline constexpr std::chrono::seconds kHandOverGrace{2};

class Doorkeeper {
 public:
  // wakeFd (an eventfd) is written once for each connection handed over.
  Doorkeeper(const Listener& listener, int wakeFd);
  ~Doorkeeper();  // stops the thread
  Doorkeeper(const Doorkeeper&) = delete;
  Doorkeeper& operator=(const Doorkeeper&) = delete;

  // Starts the thread, with the stop signals blocked in it so that they
  // reach the server's loop. False when there is no thread to be had.
  bool Start();
  // The connection handed over, once; from then on the board is held.
  std::optional<Arrival> TakeArrival();
  // The client of the board has gone: the next connection gets it.
  void Freed();

 private:
  struct Refused {
    UniqueFd fd;
    std::chrono::steady_clock::time_point until;
  };
  struct Pending {
    Arrival arrival;
    std::chrono::steady_clock::time_point until;
  };
  void Run();
  void AcceptAll();
  void Refuse(UniqueFd fd, const std::string& peer, const std::string& holder);
  // Under mutex_: the board to arrival; the loop is woken for it.
  void HandOver(Arrival arrival);
  // Under mutex_: the holder's connection has ended on its side.
  bool HolderEnded() const;

  const Listener& listener_;
  const int wakeFd_;
  UniqueFd stopRead_, stopWrite_;
  std::thread thread_;
  std::mutex mutex_;
  bool held_ = false;   // a client has the board (or is handed it)
  std::string holder_;  // its peer
  UniqueFd holderFd_;   // a copy of its socket, to see it end
  std::optional<Arrival> arrival_;
  std::vector<Pending> pending_;  // waiting for a holder that has ended
  // The thread's own.
  std::vector<Refused> refused_;
  std::optional<std::chrono::steady_clock::time_point> acceptAgain_;
};

// "adc786 serve: <text>" on standard error, one write a line, so that the
// lines of the two threads never mix.
void Say(const std::string& text);
