// The socket is non-blocking and every wait a poll() with its limit, so
// that a server that stops answering, or a network that drops the packets,
// ends a command with a message instead of holding it for ever.
#include "remote/scpi_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// An answer longer than this is no answer of adc786 serve's: the remote
// commands never ask for more than a few MiB at once.
constexpr size_t kLongestAnswer = 64u << 20;
// Upper bound on one poll() in a stoppable wait: stop_ is a plain function nothing signals, so
// ReadLine has to wake up and ask it.
constexpr int kStopSliceMs = 50;

using Steady = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as "wait for ever"; a deadline already past
// gives a poll that returns at once.
int MsLeft(Steady::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

// Rounds up, so a limit under a second is not reported as 0: 1000 gives "1 second", 1500 gives "2
// seconds".
std::string Seconds(int ms) {
  const int s = (ms + 999) / 1000;
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

// A connect on a non-blocking socket, waited for up to the deadline; 0 or
// the errno of the failure.
int ConnectWithin(int fd, const addrinfo* address, Steady::time_point deadline) {
  if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  // POLLOUT reports the end of the attempt, failed or not, so readiness alone does not mean
  // connected; SO_ERROR below holds the outcome.
  pollfd wait{fd, POLLOUT, 0};
  for (;;) {
    const int n = ::poll(&wait, 1, MsLeft(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return ETIMEDOUT;
    if (n < 0) return errno;
    break;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

ScpiClient::~ScpiClient() { Close(); }

// Resetting fd_ makes a second call harmless, which matters because Lose, Connect, Adopt and the
// destructor all come through here; without it a descriptor number since reused elsewhere could be
// closed.
void ScpiClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The client owns fd from here on and closes it. O_NONBLOCK is needed because Send and ReadLine
// reach their timed poll() only through EAGAIN; a blocking recv() would ignore the limit.
void ScpiClient::Adopt(int fd) {
  Close();
  fd_ = fd;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

bool ScpiClient::Connect(const RemoteAddress& address, int timeoutMs, std::string& error) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int failed = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found); failed != 0) {
    // For EAI_SYSTEM the real reason is in errno, so it is read before another call can change it.
    error = failed == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(failed);
    return false;
  }
  // One deadline serves all addresses, so timeoutMs bounds the whole loop rather than each
  // attempt.
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  int lastError = ECONNREFUSED;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    // SOCK_NONBLOCK from the start lets ConnectWithin get EINPROGRESS and wait with a limit;
    // SOCK_CLOEXEC keeps the socket out of programs this process executes.
    const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    lastError = ConnectWithin(fd, at, deadline);
    if (lastError == 0) {
      // Each query is a small line waited for: Nagle's delay would hold it.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      fd_ = fd;
      break;
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  // Close() at the top left fd_ at -1, so it is still negative only when no address took the
  // connection; lastError then belongs to the last one tried.
  if (fd_ < 0) {
    error = lastError == ETIMEDOUT ? "no answer within " + Seconds(timeoutMs) : std::strerror(lastError);
    return false;
  }
  // Bytes left from an earlier connection would otherwise be read as the first answer on this one.
  input_.clear();
  scanned_ = 0;
  failure_.clear();
  return true;
}

// Keeps the first reason: a later call on the closed socket comes here with "it was closed", and
// Failure() must still tell what ended the connection.
RemoteStatus ScpiClient::Lose(std::string why) {
  if (failure_.empty()) failure_ = std::move(why);
  Close();
  return RemoteStatus::kLost;
}

RemoteStatus ScpiClient::Send(std::string_view line, int timeoutMs) {
  if (fd_ < 0) return Lose("it was closed");
  std::string out(line);
  out += '\n';
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  size_t sent = 0;
  while (sent < out.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would end
    // the process. The call may take only part of the line, hence the loop over sent.
    const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Lose(std::strerror(errno));
    pollfd wait{fd_, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, MsLeft(deadline));
    if (ready == 0) return Lose("the server took no command within " + Seconds(timeoutMs));
    if (ready < 0 && errno != EINTR) return Lose(std::strerror(errno));
  }
  return RemoteStatus::kOk;
}

// Looks in input_ before touching the socket, since one recv() may bring several lines or part of
// one. With "1;0\n0" buffered it returns "1;0" and keeps "0" for the next call.
RemoteStatus ScpiClient::ReadLine(std::string& line, int timeoutMs, bool stoppable) {
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t end = input_.find('\n', scanned_);
    if (end != std::string::npos) {
      line.assign(input_, 0, end);
      input_.erase(0, end + 1);
      scanned_ = 0;
      return RemoteStatus::kOk;
    }
    // The next search starts here, so a long answer arriving in many chunks is not searched from
    // its beginning each time.
    scanned_ = input_.size();
    // Tested after the buffer, so a complete line received before the connection closed is still
    // handed out.
    if (fd_ < 0) return Lose("it was closed");
    if (input_.size() > kLongestAnswer) return Lose("the server sent an answer longer than 64 MiB");
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      input_.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return Lose("it was closed by the server");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Lose(std::strerror(errno));
    // Asked only when no data is ready. The connection stays open, so an answer still on its way
    // would be the next line read.
    if (stoppable && stop_ != nullptr && stop_()) return RemoteStatus::kStopped;
    const int left = MsLeft(deadline);
    if (left == 0) return Lose("no answer within " + Seconds(timeoutMs));
    pollfd wait{fd_, POLLIN, 0};
    // A slice that runs out is no failure: the loop tries recv() again, then asks stop_ and checks
    // the deadline.
    const int ready = ::poll(&wait, 1, stoppable ? std::min(left, kStopSliceMs) : left);
    if (ready < 0 && errno != EINTR) return Lose(std::strerror(errno));
  }
}

// Sends both queries as one line and reads one line back: "DATA:REM? 20" with ":STAT:OPER:COND?"
// behind it, answered "1.5,2.5;16", gives answer "1.5,2.5" and last "16". Unless kOk is returned,
// answer and last are left as they were.
RemoteStatus AskWith(ScpiClient& client, std::string_view query, std::string_view behind, std::string& answer,
                     std::string& last, int timeoutMs, bool stoppable) {
  std::string line(query);
  line += ';';
  line += behind;
  if (const RemoteStatus sent = client.Send(line, timeoutMs); sent != RemoteStatus::kOk) return sent;
  std::string reply;
  if (const RemoteStatus read = client.ReadLine(reply, timeoutMs, stoppable); read != RemoteStatus::kOk)
    return read;
  // The query behind is the last field; no reading, identity or number has a ";".
  const size_t split = reply.rfind(';');
  // A reply without ";" comes from the query behind alone, so it goes to last and answer is
  // emptied.
  last = split == std::string::npos ? reply : reply.substr(split + 1);
  answer = split == std::string::npos ? std::string() : reply.substr(0, split);
  return RemoteStatus::kOk;
}

RemoteStatus Ask(ScpiClient& client, std::string_view query, std::string& answer, uint64_t& errors, int timeoutMs,
                 bool stoppable) {
  std::string count;
  const RemoteStatus status = AskWith(client, query, ":SYST:ERR:COUN?", answer, count, timeoutMs, stoppable);
  // A failed exchange also gives 0, so errors means something only when the status is kOk.
  errors = status == RemoteStatus::kOk ? std::strtoull(count.c_str(), nullptr, 10) : 0;
  return status;
}

// Appends to entries without clearing it, and stops at the first entry numbered 0, such as 0,"No
// error". If the connection is lost on the way, the entries already taken stay.
RemoteStatus TakeErrors(ScpiClient& client, std::vector<std::string>& entries, int timeoutMs) {
  // The queue holds at most 32; a few more rounds cover what a run adds meanwhile.
  for (int round = 0; round < 64; ++round) {
    if (const RemoteStatus sent = client.Send("SYST:ERR?", timeoutMs); sent != RemoteStatus::kOk) return sent;
    std::string entry;
    if (const RemoteStatus read = client.ReadLine(entry, timeoutMs); read != RemoteStatus::kOk) return read;
    if (ErrorNumber(entry) == 0) break;
    entries.push_back(entry);
  }
  return RemoteStatus::kOk;
}

// strtol stops at the comma, so -240,"Hardware error" gives -240; text with no leading number
// gives 0, which ends TakeErrors as well.
int ErrorNumber(const std::string& entry) { return static_cast<int>(std::strtol(entry.c_str(), nullptr, 10)); }
