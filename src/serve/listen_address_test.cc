// --listen's addresses: what is taken, how it is shown, what is refused and
// which addresses only this machine reaches.
#include "serve/listen_address.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
  const char* given;
  const char* shown;  // nullptr: refused
  // Not looked at in a refused row.
  bool loopback;
};

TEST(ListenAddress, ParsedShownAndClassified) {
  // Ports 65535 and 65536 lie on either side of the limit. "::1:5025" splits at its last colon
  // into the host "::1", which without brackets is tried as IPv4 and refused; "[::1:5025" fails
  // the same way for want of its closing bracket.
  const AddressCase cases[] = {
      {"127.0.0.1:5025", "127.0.0.1:5025", true},
      {"127.1.2.3:0", "127.1.2.3:0", true},
      {"localhost:5025", "127.0.0.1:5025", true},
      {"0.0.0.0:5025", "0.0.0.0:5025", false},
      {"192.168.1.20:65535", "192.168.1.20:65535", false},
      {"[::1]:5025", "[::1]:5025", true},
      {"[::]:5025", "[::]:5025", false},
      {"[::ffff:127.0.0.1]:5025", "[::ffff:127.0.0.1]:5025", true},
      {"[fe80::1]:5025", "[fe80::1]:5025", false},
      {"127.0.0.1", nullptr, false},
      {"127.0.0.1:", nullptr, false},
      {"127.0.0.1:65536", nullptr, false},
      {"127.0.0.1:-1", nullptr, false},
      {"127.0.0.1:50x", nullptr, false},
      {"::1:5025", nullptr, false},
      {"[::1:5025", nullptr, false},
      {"example.org:5025", nullptr, false},
      {"256.0.0.1:5025", nullptr, false},
      {":5025", nullptr, false},
  };
  for (const AddressCase& c : cases) {
    // Fresh for each row, so that neither an address nor an error text left by the row before can
    // satisfy the checks.
    SocketAddress address;
    std::string error;
    const bool parsed = ParseListenAddress(c.given, address, error);
    EXPECT_EQ(parsed, c.shown != nullptr) << c.given;
    if (!parsed) {
      EXPECT_FALSE(error.empty()) << c.given;
      continue;
    }
    // Compared with shown, not given, because localhost comes back as 127.0.0.1.
    EXPECT_EQ(AddressText(address), c.shown);
    EXPECT_EQ(IsLoopback(address), c.loopback) << c.given;
  }
}

}  // namespace
