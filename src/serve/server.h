// The server's loop on poll(): the one client that drives the instrument,
// handed over by the doorkeeper's thread (which refuses the others while it
// does), until a stop request (SIGINT, SIGTERM, SIGHUP) ends it.
#pragma once

#include <chrono>

#include "instrument/instrument.h"
#include "serve/listener.h"

// The line a second client gets before its connection is closed.
inline constexpr const char* kBoardInUseLine =
    "adc786: the board is in use by another client; try again once it has disconnected\n";

// A client that sends nothing this long, with no run going on, is closed,
// so that one left connected does not hold the board for ever.
inline constexpr std::chrono::seconds kDefaultIdleTimeout{600};

struct ServerOptions {
  std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;  // 0: none
};

// Serves until a stop request; the client of the moment is then
// disconnected, which ends its run. Each connection, refusal and
// disconnection is told on standard error. False when the server could not
// start its threads (nothing was served).
bool RunServer(const Listener& listener, Instrument& instrument, const ServerOptions& options = {});
