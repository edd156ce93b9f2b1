// The server's loop on poll(): the listening socket, the one client that
// drives the instrument, and the connections refused while it does, until
// a stop request (SIGINT, SIGTERM, SIGHUP) ends it.
#pragma once

#include "instrument/instrument.h"
#include "serve/listener.h"

// The line a second client gets before its connection is closed.
inline constexpr const char* kBoardInUseLine =
    "adc786: the board is in use by another client; try again once it has disconnected\n";

// Serves until a stop request; the client of the moment is then
// disconnected, which ends its run. Each connection, refusal and
// disconnection is told on standard error.
void RunServer(const Listener& listener, Instrument& instrument);
