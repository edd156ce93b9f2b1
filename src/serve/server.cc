// One thread and no sleeps: the loop sleeps in ppoll(), the only place where
// the stop signals are let in, so that none is missed between the test of
// the stop request and the wait. Board operations run with the signals let
// in, so that a stop still ends a search or a calibration at once.
#include "serve/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/stop_request.h"
#include "serve/session.h"
#include "serve/unique_fd.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr size_t kReadChunk = 64 * 1024;
// A refused connection is read and kept half-open this long, so that the
// line it was sent reaches its client before the close, instead of a reset
// for what the client sent meanwhile.
constexpr auto kRefusedLinger = std::chrono::seconds(2);
constexpr size_t kMaxRefused = 16;
// Accepting stops this long when the process is out of descriptors.
constexpr auto kAcceptPause = std::chrono::seconds(1);
// While a command waits for the run, the loop looks this often whether the
// run has ended: the sampling thread tells no one, so that it makes no
// system call during its run.
constexpr auto kRunLookInterval = std::chrono::milliseconds(2);

void Say(const std::string& text) {
  const std::string line = "adc786 serve: " + text + "\n";
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

std::string PeerOf(int fd) {
  SocketAddress peer;
  peer.length = sizeof peer.storage;
  if (::getpeername(fd, peer.Get(), &peer.length) != 0) return "a client";
  return AddressText(peer);
}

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

struct Client {
  UniqueFd fd;
  std::string peer;
  std::unique_ptr<Session> session;
  bool inputEnded = false;  // the client sent its last byte (it may still read)
  bool gone = false;        // the connection is broken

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
      if (n > 0) session->Receive(std::string_view(bytes, static_cast<size_t>(n)));
      else if (n == 0) inputEnded = true;
      else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) gone = true;
    } else if ((revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0) {
      // Not reading, and the connection is broken both ways (or, while a
      // command waits for the run, the client has closed its side).
      gone = true;
    }
    for (;;) {
      session->Work();
      Flush();
      if (gone || session->Ended() || session->Waiting() || !session->Unsent().empty() || session->WantsInput())
        break;
    }
  }

  // A client that closes its side while a command waits for the run has
  // gone: its run ends rather than waits for no one.
  bool Done() const {
    return gone || session->Ended() || (inputEnded && session->Waiting()) ||
           (inputEnded && session->WantsInput() && session->Unsent().empty());
  }

  short Events() const {
    short events = 0;
    if (session->WantsInput() && !inputEnded) events |= POLLIN;
    if (session->Waiting()) events |= POLLRDHUP;
    if (!session->Unsent().empty()) events |= POLLOUT;
    return events;
  }
};

struct Refused {
  UniqueFd fd;
  Steady::time_point until;
};

class Server {
 public:
  Server(const Listener& listener, Instrument& instrument) : listener_(listener), instrument_(instrument) {}

  void Run() {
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
      std::vector<pollfd> fds = Watched();
      timespec wait{};
      const bool timed = WaitTime(wait);
      const int ready = ::ppoll(fds.data(), fds.size(), timed ? &wait : nullptr, &open);
      ::sigprocmask(SIG_SETMASK, &open, nullptr);
      if (ready < 0) continue;  // a signal: the stop request is looked at above
      Handle(fds);
    }
    if (client_) Disconnect("disconnected: the server stops");
  }

 private:
  // [0] the listener (fd -1 while paused), [1] the client (-1 without one),
  // then the refused connections.
  std::vector<pollfd> Watched() const {
    std::vector<pollfd> fds;
    const bool paused = acceptAgain_ && Steady::now() < *acceptAgain_;
    fds.push_back({paused ? -1 : listener_.Fd(), POLLIN, 0});
    fds.push_back({client_ ? client_->fd.Get() : -1, client_ ? client_->Events() : short{0}, 0});
    for (const Refused& refused : refused_) fds.push_back({refused.fd.Get(), POLLIN, 0});
    return fds;
  }

  bool WaitTime(timespec& wait) const {
    std::optional<Steady::time_point> next = acceptAgain_;
    if (client_ && client_->session->Waiting()) {
      const auto look = Steady::now() + kRunLookInterval;
      if (!next || look < *next) next = look;
    }
    for (const Refused& refused : refused_)
      if (!next || refused.until < *next) next = refused.until;
    if (!next) return false;
    const auto left = std::max<Steady::duration>(*next - Steady::now(), Steady::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() + 1000000;
    wait.tv_sec = ns / 1000000000;
    wait.tv_nsec = ns % 1000000000;
    return true;
  }

  void Handle(const std::vector<pollfd>& fds) {
    // The client first: one that has gone frees the board for a connection
    // waiting behind it.
    if (client_) {
      client_->Serve(fds[1].revents);
      if (client_->Done()) Disconnect("disconnected");
    }
    const auto now = Steady::now();
    for (size_t i = refused_.size(); i-- > 0;) {
      const short revents = fds[2 + i].revents;
      bool closed = now >= refused_[i].until;
      if (!closed && revents != 0) {
        char bytes[4096];
        const ssize_t n = ::recv(refused_[i].fd.Get(), bytes, sizeof bytes, MSG_DONTWAIT);
        closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      }
      if (closed) refused_.erase(refused_.begin() + static_cast<long>(i));
    }
    if (acceptAgain_ && now >= *acceptAgain_) acceptAgain_.reset();
    if ((fds[0].revents & POLLIN) != 0) AcceptAll();
  }

  void AcceptAll() {
    for (;;) {
      UniqueFd fd(::accept4(listener_.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!fd.Valid()) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          acceptAgain_ = Steady::now() + kAcceptPause;
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      const std::string peer = PeerOf(fd.Get());
      if (client_) {
        Refuse(std::move(fd), peer);
        continue;
      }
      SetClientOptions(fd.Get());
      client_.emplace();
      client_->fd = std::move(fd);
      client_->peer = peer;
      client_->session = std::make_unique<Session>(instrument_, [this] { return client_->KeepGoing(); });
      Say(peer + " connected");
    }
  }

  void Refuse(UniqueFd fd, const std::string& peer) {
    const std::string_view line = kBoardInUseLine;
    ssize_t ignored = ::send(fd.Get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    ::shutdown(fd.Get(), SHUT_WR);
    Say(peer + " refused: the board is in use by " + client_->peer);
    if (refused_.size() < kMaxRefused) refused_.push_back({std::move(fd), Steady::now() + kRefusedLinger});
  }

  void Disconnect(const char* how) {
    Say(client_->peer + " " + how);
    client_.reset();
    instrument_.EndClient();
  }

  const Listener& listener_;
  Instrument& instrument_;
  std::optional<Client> client_;
  std::vector<Refused> refused_;
  std::optional<Steady::time_point> acceptAgain_;
};

}  // namespace

void RunServer(const Listener& listener, Instrument& instrument) { Server(listener, instrument).Run(); }
