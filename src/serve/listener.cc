#include "serve/listener.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kBacklog = 16;

}  // namespace

bool Listener::Bind(const SocketAddress& address, std::string& error) {
  fd_ = UniqueFd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd_.Valid()) {
    error = std::strerror(errno);
    return false;
  }
  // A server started again at once takes its port back from the
  // connections of its last run that the system still holds.
  const int on = 1;
  ::setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd_.Get(), address.Get(), address.length) != 0) {
    error = std::strerror(errno);
    fd_.Reset();
    return false;
  }
  bound_ = address;
  bound_.length = sizeof bound_.storage;
  if (::getsockname(fd_.Get(), bound_.Get(), &bound_.length) != 0) bound_ = address;
  return true;
}

bool Listener::Listen(std::string& error) {
  if (::listen(fd_.Get(), kBacklog) == 0) return true;
  error = std::strerror(errno);
  return false;
}
