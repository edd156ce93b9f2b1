// A connection reset before it was accepted is found out here, before it
// could be given the board that a live connection behind it then cannot
// have; every line of the log names the peer, or says why it could not.
#include "serve/doorkeeper.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "serve/listen_address.h"
#include "serve/server.h"

namespace {

using Steady = std::chrono::steady_clock;

// A refused connection is read and kept half-open this long, so that the
// line it was sent reaches its client before the close, instead of a reset
// for what the client sent meanwhile.
constexpr auto kRefusedLinger = std::chrono::seconds(2);
constexpr size_t kMaxRefused = 16;
// Beyond this many, a newcomer is refused even though the holder's connection has ended.
constexpr size_t kMaxPending = 4;
// Accepting stops this long when the process is out of descriptors.
constexpr auto kAcceptPause = std::chrono::seconds(1);

// The peer of a connection just accepted, or false with why there is none
// to serve: its peer reset it, or it is no longer connected.
bool PeerOf(int fd, std::string& peer, std::string& why) {
  // The zero timeout only looks at the present state. POLLERR and POLLHUP are reported without
  // being asked for.
  pollfd check{fd, POLLIN, 0};
  if (::poll(&check, 1, 0) == 1 && (check.revents & (POLLERR | POLLHUP)) != 0) {
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    // A hang-up can come with no pending socket error; the text for a reset stands in then.
    why = std::strerror(error != 0 ? error : ECONNRESET);
    return false;
  }
  SocketAddress address;
  address.length = sizeof address.storage;
  if (::getpeername(fd, address.Get(), &address.length) != 0) {
    why = std::strerror(errno);
    return false;
  }
  peer = AddressText(address);
  return true;
}

// Looks without waiting. POLLRDHUP has to be asked for to be reported, and how decides whether a
// peer that closed only its sending side counts as ended.
bool Ended(int fd, short how) {
  pollfd check{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&check, 1, 0) == 1 && (check.revents & how) != 0;
}

}  // namespace

void Say(const std::string& text) {
  const std::string line = "adc786 serve: " + text + "\n";
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

Doorkeeper::Doorkeeper(const Listener& listener, int wakeFd) : listener_(listener), wakeFd_(wakeFd) {}

// The byte in the pipe wakes the thread from poll(), and the join keeps the members it uses alive
// until it has returned. Without a running thread there is nothing to stop.
Doorkeeper::~Doorkeeper() {
  if (thread_.joinable()) {
    const char stop = 1;
    ssize_t ignored = ::write(stopWrite_.Get(), &stop, 1);
    (void)ignored;
    thread_.join();
  }
}

bool Doorkeeper::Start() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  stopRead_ = UniqueFd(ends[0]);
  stopWrite_ = UniqueFd(ends[1]);
  // A new thread inherits the signal mask of its creator, so the signals are blocked around the
  // creation and the caller's own mask is put back afterwards, also when the creation threw.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread_.joinable();
}

std::optional<Arrival> Doorkeeper::TakeArrival() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The exchange leaves the optional empty; a plain move would leave it engaged with a moved-from
  // arrival, to be taken a second time.
  return std::exchange(arrival_, std::nullopt);
}

void Doorkeeper::Freed() {
  // Held throughout, so that the accepting thread cannot give the board to a newcomer between its
  // release here and the hand-over to one that has waited longer.
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  holder_.clear();
  holderFd_.Reset();
  // The first one waiting whose peer is still there.
  while (!pending_.empty()) {
    Arrival next = std::move(pending_.front().arrival);
    pending_.erase(pending_.begin());
    // POLLRDHUP is left out: a waiting client that has only finished sending can still read its
    // answers.
    if (Ended(next.fd.Get(), POLLERR | POLLHUP)) {
      Say("dropped a connection whose peer had already gone (" + next.peer + ")");
      continue;
    }
    HandOver(std::move(next));
    return;
  }
}

void Doorkeeper::HandOver(Arrival arrival) {
  // Set at the hand-over, not when the loop takes the arrival, so that a second connection
  // accepted in between cannot overwrite arrival_.
  held_ = true;
  holder_ = arrival.peer;
  // Duplicated before the arrival is moved away. The copy stays open for HolderEnded() even after
  // the loop has closed its own descriptor, until Freed() resets it.
  holderFd_ = UniqueFd(::fcntl(arrival.fd.Get(), F_DUPFD_CLOEXEC, 0));
  arrival_ = std::move(arrival);
  const uint64_t one = 1;
  ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
  (void)ignored;
}

bool Doorkeeper::HolderEnded() const {
  // Without a valid copy the holder counts as still connected, and newcomers are refused at once.
  return holderFd_.Valid() && Ended(holderFd_.Get(), POLLERR | POLLHUP | POLLRDHUP);
}

void Doorkeeper::Run() {
  for (;;) {
    const auto now = Steady::now();
    if (acceptAgain_ && now >= *acceptAgain_) acceptAgain_.reset();
    std::vector<pollfd> fds;
    fds.push_back({stopRead_.Get(), POLLIN, 0});
    // poll() skips a negative descriptor, so a listener that stays ready during the pause does not
    // make this loop spin.
    fds.push_back({acceptAgain_ ? -1 : listener_.Fd(), POLLIN, 0});
    for (const Refused& refused : refused_) fds.push_back({refused.fd.Get(), POLLIN, 0});
    std::optional<Steady::time_point> next = acceptAgain_;
    for (const Refused& refused : refused_)
      if (!next || refused.until < *next) next = refused.until;
    {
      // Freed() takes entries out of pending_ on the loop's thread; refused_ and acceptAgain_
      // belong to this one and need no lock.
      std::lock_guard<std::mutex> lock(mutex_);
      for (const Pending& pending : pending_)
        if (!next || pending.until < *next) next = pending.until;
    }
    int timeoutMs = -1;
    if (next) {
      // The cast cuts off fractions: with 0.4 ms left it gives 0, and the added 1 makes poll()
      // wait past the deadline instead of spinning up to it.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count() + 1;
      timeoutMs = static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) return;
    if ((fds[0].revents & POLLIN) != 0) return;
    const auto later = Steady::now();
    // Going backwards, an erase shifts only entries already handled, so refused_[i] still matches
    // fds[2 + i]. New refusals are appended only after this loop, for the same reason.
    for (size_t i = refused_.size(); i-- > 0;) {
      bool closed = later >= refused_[i].until;
      if (!closed && fds[2 + i].revents != 0) {
        char bytes[4096];
        const ssize_t n = ::recv(refused_[i].fd.Get(), bytes, sizeof bytes, MSG_DONTWAIT);
        // 0 is the end of the client's stream; what it sent before that is thrown away.
        closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      }
      if (closed) refused_.erase(refused_.begin() + static_cast<long>(i));
    }
    // Those that waited for the board in vain are refused after all.
    std::vector<Pending> late;
    std::string holder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = pending_.size(); i-- > 0;) {
        if (later < pending_[i].until) continue;
        // Only moved out here; Refuse() sends and logs, which is done after the lock is released
        // so that the server's loop is not held up.
        late.push_back(std::move(pending_[i]));
        pending_.erase(pending_.begin() + static_cast<long>(i));
      }
      holder = holder_;
    }
    for (Pending& pending : late) Refuse(std::move(pending.arrival.fd), pending.arrival.peer, holder);
    if ((fds[1].revents & POLLIN) != 0) AcceptAll();
  }
}

void Doorkeeper::AcceptAll() {
  for (;;) {
    // The listener is non-blocking, so this takes connections until none is left and accept4()
    // fails with EAGAIN, which ends the function below.
    UniqueFd fd(::accept4(listener_.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.Valid()) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        acceptAgain_ = Steady::now() + kAcceptPause;
      // These two say nothing about the next connection in the queue, so accepting goes on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::string peer, why;
    if (!PeerOf(fd.Get(), peer, why)) {
      Say("dropped a connection whose peer had already gone (" + why + ")");
      continue;
    }
    std::string holder;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!held_) {
        HandOver(Arrival{std::move(fd), peer});
        continue;
      }
      // The holder has ended but the loop has not called Freed() yet. The newcomer waits for that
      // call, or for Run() to refuse it when its time is up.
      if (HolderEnded() && pending_.size() < kMaxPending) {
        pending_.push_back({Arrival{std::move(fd), peer}, Steady::now() + kHandOverGrace});
        continue;
      }
      holder = holder_;
    }
    Refuse(std::move(fd), peer, holder);
  }
}

// The line goes out first, then the sending side is shut, so the client reads the line followed by
// the end of the stream. The receiving side stays open for Run() to drain.
void Doorkeeper::Refuse(UniqueFd fd, const std::string& peer, const std::string& holder) {
  const std::string_view line = kBoardInUseLine;
  ssize_t ignored = ::send(fd.Get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
  ::shutdown(fd.Get(), SHUT_WR);
  Say(peer + " refused: the board is in use by " + holder);
  // With the list full, fd is closed on return without the linger.
  if (refused_.size() < kMaxRefused) refused_.push_back({std::move(fd), Steady::now() + kRefusedLinger});
}
