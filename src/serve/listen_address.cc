/*
 * Turns ADDRESS:PORT text into a socket address that can be bound, turns such an address back into
 * text, and tells whether it is a loopback one. Parsing checks the port before the host and leaves
 * the host to inet_pton. The other two functions choose the sockaddr layout by ss_family and read
 * any family but AF_INET6 as IPv4, so they need an address already filled in.
 */
#include "serve/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace {

// from_chars into an unsigned takes no sign or space and must stop at the very end, so "-1" and
// "50x" fail. Five digits reach at most 99999, which value holds before the range test.
bool ParsePort(std::string_view text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc() || end != text.data() + text.size() || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool ParseListenAddress(std::string_view text, SocketAddress& address, std::string& error) {
  // The last colon, since an IPv6 host has its own: "[::1]:5025" gives "[::1]" and "5025".
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    error = "give ADDRESS:PORT, such as 127.0.0.1:5025 or [::1]:5025";
    return false;
  }
  std::string host(text.substr(0, colon));
  uint16_t port = 0;
  if (!ParsePort(text.substr(colon + 1), port)) {
    error = "the port must be a number from 0 to 65535";
    return false;
  }
  // From here a refused host leaves address empty; a refused port has left it untouched.
  address = SocketAddress();
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6.sin6_addr) == 1) {
      std::memcpy(&address.storage, &v6, sizeof v6);
      address.length = sizeof v6;
      return true;
    }
  } else {
    if (host == "localhost") host = "127.0.0.1";
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
      std::memcpy(&address.storage, &v4, sizeof v4);
      address.length = sizeof v4;
      return true;
    }
  }
  error = "'" + host + "' is no numeric address: give one such as 127.0.0.1, 0.0.0.0, [::1] or [::]";
  return false;
}

std::string AddressText(const SocketAddress& address) {
  char host[INET6_ADDRSTRLEN] = "";
  if (address.storage.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address.storage);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    return std::string("[") + host + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address.storage);
  inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
}

bool IsLoopback(const SocketAddress& address) {
  if (address.storage.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address.storage);
    if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return true;
    // A mapped address keeps its IPv4 bytes in 12 to 15, so byte 12 is the first octet.
    return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address.storage);
  return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
}
