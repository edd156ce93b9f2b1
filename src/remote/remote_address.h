// Where a remote board is served: --remote HOST[:PORT], a host name, an
// IPv4 address or an IPv6 address in brackets, with adc786 serve's port
// 5025 when none is given.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kDefaultRemotePort = "5025";

struct RemoteAddress {
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // digits, 1..65535
};

// False, with what is wrong in error, for anything else.
bool ParseRemoteAddress(std::string_view text, RemoteAddress& address, std::string& error);

// As messages name it: "lab:5025", "[::1]:5025".
std::string RemoteAddressText(const RemoteAddress& address);
