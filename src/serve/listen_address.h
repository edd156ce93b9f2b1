// The address the server listens on, as --listen gives it: ADDRESS:PORT
// with a numeric IPv4 address, an IPv6 address in brackets ([::1]:5025) or
// localhost; port 0 takes any free one. No name is looked up.
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  sockaddr* Get() { return reinterpret_cast<sockaddr*>(&storage); }
};

inline constexpr const char* kDefaultListenAddress = "127.0.0.1:5025";

// False, with what is wrong in error, for anything else.
bool ParseListenAddress(std::string_view text, SocketAddress& address, std::string& error);

// "127.0.0.1:5025", "[::1]:5025".
std::string AddressText(const SocketAddress& address);

// 127.0.0.0/8, ::1, or an IPv4 loopback address mapped into IPv6: only
// programs on this machine can connect.
bool IsLoopback(const SocketAddress& address);
