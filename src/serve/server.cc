// One thread for the client and no sleeps: the loop sleeps in ppoll(), the
// only place where the stop signals are let in, so that none is missed
// between the test of the stop request and the wait. Board operations run
// with the signals let in, so that a stop still ends a search or a
// calibration at once. The listening socket is the doorkeeper's, on a
// thread of its own, which wakes this one through an eventfd when it hands
// a connection over.
#include "serve/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "board/stop_request.h"
#include "serve/doorkeeper.h"
#include "serve/session.h"
#include "serve/unique_fd.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr size_t kReadChunk = 64 * 1024;
// While a command waits for the run, the loop looks this often whether the
// run has ended: the sampling thread tells no one, so that it makes no
// system call during its run.
constexpr auto kRunLookInterval = std::chrono::milliseconds(2);

// A client that vanishes without a word (a machine switched off) is found
// out by the system's keepalive probes after about two minutes.
void SetClientOptions(int fd) {
  const int on = 1, idle = 60, interval = 10, probes = 6;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

std::string SecondsText(std::chrono::milliseconds time) {
  const auto ms = time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

struct Client {
  UniqueFd fd;
  std::string peer;
  std::unique_ptr<Session> session;
  bool inputEnded = false;  // the client sent its last byte (it may still read)
  bool gone = false;        // the connection is broken
  // Since when the server has owed the client nothing: its last bytes, or
  // the end of the work (a long *TST?, a calibration) they asked for.
  Steady::time_point lastInput = Steady::now();

  // Sends what the socket takes now.
  void Flush() {
    while (!gone && !session->Unsent().empty()) {
      const std::string_view unsent = session->Unsent();
      const ssize_t n = ::send(fd.Get(), unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        session->Sent(static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) gone = true;
        return;
      }
    }
  }

  // Between the units of a long message: the answers so far go out, and
  // a client that has gone ends it.
  bool KeepGoing() {
    if (StopRequested()) return false;
    Flush();
    pollfd check{fd.Get(), 0, 0};
    if (::poll(&check, 1, 0) == 1 && (check.revents & (POLLERR | POLLHUP)) != 0) gone = true;
    return !gone;
  }

  // Handles what the socket says, then works and sends until the socket
  // is full or everything given is handled.
  void Serve(short revents) {
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && session->WantsInput() && !inputEnded) {
      char bytes[kReadChunk];
      const ssize_t n = ::recv(fd.Get(), bytes, sizeof bytes, MSG_DONTWAIT);
      if (n > 0) {
        lastInput = Steady::now();
        session->Receive(std::string_view(bytes, static_cast<size_t>(n)));
      } else if (n == 0) {
        inputEnded = true;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        gone = true;
      }
    } else if ((revents & (POLLERR | POLLHUP)) != 0) {
      // Not reading, and the connection is broken both ways.
      gone = true;
    }
    const bool owed = Owes();
    for (;;) {
      session->Work();
      Flush();
      if (gone || session->Ended() || session->Waiting() || !session->Unsent().empty() || session->WantsInput())
        break;
    }
    // The time the client waited for its answers is no idle time.
    if (owed || Owes()) lastInput = Steady::now();
  }

  // A command not yet handled, one waiting, or an answer not yet sent.
  bool Owes() const { return !session->AllHandled() || !session->Unsent().empty(); }

  // A client that has closed its sending side (nc -N, socat, a shutdown)
  // is served until every command it sent is answered and sent, a
  // waiting one too; then its connection is closed.
  bool Done() const {
    return gone || session->Ended() || (inputEnded && session->AllHandled() && session->Unsent().empty());
  }

  short Events() const {
    short events = 0;
    if (session->WantsInput() && !inputEnded) events |= POLLIN;
    if (!session->Unsent().empty()) events |= POLLOUT;
    return events;
  }
};

class Server {
 public:
  Server(const Listener& listener, Instrument& instrument, const ServerOptions& options)
      : listener_(listener), instrument_(instrument), options_(options) {}

  bool Run() {
    wake_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake_.Valid()) return false;
    Doorkeeper doorkeeper(listener_, wake_.Get());
    if (!doorkeeper.Start()) return false;
    doorkeeper_ = &doorkeeper;
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    for (;;) {
      sigset_t open;
      ::sigprocmask(SIG_BLOCK, &stops, &open);
      if (StopRequested()) {
        ::sigprocmask(SIG_SETMASK, &open, nullptr);
        break;
      }
      pollfd fds[2] = {{wake_.Get(), POLLIN, 0},
                       {client_ ? client_->fd.Get() : -1, client_ ? client_->Events() : short{0}, 0}};
      timespec wait{};
      const bool timed = WaitTime(wait);
      const int ready = ::ppoll(fds, 2, timed ? &wait : nullptr, &open);
      ::sigprocmask(SIG_SETMASK, &open, nullptr);
      if (ready < 0) continue;  // a signal: the stop request is looked at above
      Handle(fds);
    }
    if (client_) Disconnect("disconnected: the server stops");
    doorkeeper_ = nullptr;
    return true;
  }

 private:
  bool WaitTime(timespec& wait) const {
    std::optional<Steady::time_point> next;
    if (client_ && client_->session->Waiting()) next = Steady::now() + kRunLookInterval;
    if (client_ && options_.idleTimeout.count() > 0) {
      const auto idleEnd = client_->lastInput + options_.idleTimeout;
      if (!next || idleEnd < *next) next = idleEnd;
    }
    if (!next) return false;
    const auto left = std::max<Steady::duration>(*next - Steady::now(), Steady::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() + 1000000;
    wait.tv_sec = ns / 1000000000;
    wait.tv_nsec = ns % 1000000000;
    return true;
  }

  void Handle(const pollfd (&fds)[2]) {
    // The client first: one that has gone frees the board for a connection
    // waiting behind it.
    if (client_) {
      client_->Serve(fds[1].revents);
      if (client_->Done())
        Disconnect("disconnected");
      else if (Idle())
        Disconnect("disconnected: nothing received for " + SecondsText(options_.idleTimeout));
    }
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t count = 0;
      ssize_t ignored = ::read(wake_.Get(), &count, sizeof count);
      (void)ignored;
    }
    if (!client_) {
      if (std::optional<Arrival> arrival = doorkeeper_->TakeArrival()) Connect(std::move(*arrival));
    }
  }

  // Sent nothing for the idle time, with nothing going on for it: no run,
  // no command waiting, no answer left to send.
  bool Idle() const {
    if (options_.idleTimeout.count() <= 0 || client_->Owes() || instrument_.RunGoingOn()) return false;
    return Steady::now() - client_->lastInput >= options_.idleTimeout;
  }

  void Connect(Arrival arrival) {
    SetClientOptions(arrival.fd.Get());
    client_.emplace();
    client_->fd = std::move(arrival.fd);
    client_->peer = arrival.peer;
    client_->session = std::make_unique<Session>(instrument_, [this] { return client_->KeepGoing(); });
    Say(arrival.peer + " connected");
    // What it sent before it was accepted is read at the next poll.
  }

  // The line is said once the board is free, so that a client that waits
  // for it is not refused.
  void Disconnect(const std::string& how) {
    const std::string line = client_->peer + " " + how;
    client_.reset();
    instrument_.EndClient();
    doorkeeper_->Freed();
    Say(line);
  }

  const Listener& listener_;
  Instrument& instrument_;
  const ServerOptions options_;
  UniqueFd wake_;
  Doorkeeper* doorkeeper_ = nullptr;
  std::optional<Client> client_;
};

}  // namespace

bool RunServer(const Listener& listener, Instrument& instrument, const ServerOptions& options) {
  return Server(listener, instrument, options).Run();
}
