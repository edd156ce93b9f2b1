// Only the form is checked here; whether the host is known is the
// resolver's answer when the command connects.
#include "remote/remote_address.h"

#include <cctype>
#include <cstdlib>

namespace {

bool ValidPort(std::string_view port) {
  // Five digits at most also keep strtol below from overflowing; leading zeros count toward them.
  if (port.empty() || port.size() > 5) return false;
  for (const char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const long value = std::strtol(std::string(port).c_str(), nullptr, 10);
  return value >= 1 && value <= 65535;
}

bool ValidHost(std::string_view host) {
  if (host.empty()) return false;
  // Colons pass, because an IPv6 address arrives here without its brackets. The casts are needed
  // since the character tests are undefined for negative char values.
  for (const char c : host)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)) || c == '/' ||
        c == '[' || c == ']')
      return false;
  return true;
}

}  // namespace

// Splits host from port first, then checks both; address is written only once both hold, so a
// failure leaves it as it was.
bool ParseRemoteAddress(std::string_view text, RemoteAddress& address, std::string& error) {
  std::string_view host = text;
  std::string_view port = kDefaultRemotePort;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
      error = "an IPv6 address lacks its closing bracket, as in [::1]:5025";
      return false;
    }
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    // With nothing after the bracket, as in "[::1]", the default port stays.
    if (!rest.empty()) {
      if (rest.front() != ':') {
        error = "expected :PORT after the bracketed address";
        return false;
      }
      port = rest.substr(1);
    }
  } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    // An only colon divides host from port. With more, as in "::1:5025", the last group could be
    // either, so brackets are demanded.
    if (text.find(':') != colon) {
      error = "an IPv6 address goes in brackets, as in [::1]:5025";
      return false;
    }
    host = text.substr(0, colon);
    // "lab:" gives an empty port, which ValidPort refuses; the default serves only when there is
    // no colon.
    port = text.substr(colon + 1);
  }
  if (!ValidHost(host)) {
    error = "expected a host name or address, as in lab-pc or 192.168.1.20:5025";
    return false;
  }
  if (!ValidPort(port)) {
    error = "expected a port 1..65535 after the colon";
    return false;
  }
  address.host = std::string(host);
  address.port = std::string(port);
  return true;
}

std::string RemoteAddressText(const RemoteAddress& address) {
  // A parsed host holds a colon only if it came in brackets, so putting them back gives text that
  // parses to the same address.
  const bool v6 = address.host.find(':') != std::string::npos;
  return (v6 ? "[" + address.host + "]" : address.host) + ":" + address.port;
}
