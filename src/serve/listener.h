// The server's listening socket, in two steps: bound first, so that an
// address that cannot be had is told before the board's long calibration,
// and listening once the board is ready, so that no client connects to a
// board that is not.
#pragma once

#include <string>

#include "serve/listen_address.h"
#include "serve/unique_fd.h"

class Listener {
 public:
  // False with the system's reason in error.
  bool Bind(const SocketAddress& address, std::string& error);
  bool Listen(std::string& error);
  int Fd() const { return fd_.Get(); }
  // Where it is bound, with the port the system chose for port 0.
  const SocketAddress& Bound() const { return bound_; }

 private:
  UniqueFd fd_;
  SocketAddress bound_;
};
