// The address is bound before the board is calibrated, so that one that
// cannot be had is told at once; clients are let in once the board is
// ready, and the listening line says so (scripts and tests wait for it).
#include "cli/commands.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "cli/board_session.h"
#include "cli/cli_report.h"
#include "cli/shared_options.h"
#include "instrument/instrument.h"
#include "instrument/instrument_board.h"
#include "instrument/streamed_run_source.h"
#include "serve/listen_address.h"
#include "serve/listener.h"
#include "serve/server.h"
#include "settings/configuration.h"

namespace {

constexpr const char* kCommand = "serve";

// --idle-timeout: "0" for none, else a time as --duration takes it.
bool ParseIdleTimeout(const std::string& text, std::chrono::milliseconds& timeout, std::string& error) {
  if (text == "0") {
    timeout = std::chrono::milliseconds(0);
    return true;
  }
  double seconds = 0;
  if (!ParseDuration(text, seconds, error)) {
    error += ", or 0 for none";
    return false;
  }
  timeout = std::chrono::milliseconds(std::max<int64_t>(1, std::llround(seconds * 1000.0)));
  return true;
}

// A server started from a terminal that goes away, or told to by its
// service manager, ends as SIGTERM ends it.
void StopOnHangUp() {
  struct sigaction term {};
  if (sigaction(SIGTERM, nullptr, &term) == 0) sigaction(SIGHUP, &term, nullptr);
}

}  // namespace

CLI::App* AddServeCommand(CLI::App& app, ServeOptions& options) {
  CLI::App* serve = app.add_subcommand(
      "serve", "The board as a SCPI instrument over TCP (raw socket, as port 5025 of a bench instrument).");
  options.listen = kDefaultListenAddress;
  AddSharedOption(*serve, OptionId::kAddress, options);
  serve
      ->add_option("--listen", options.listen,
                   std::string("address and port to listen on (default ") + kDefaultListenAddress +
                       "; [::1]:5025 for IPv6; port 0 takes a free one, which the listening line names). "
                       "Any address but loopback lets anyone who reaches it drive the board")
      ->type_name("ADDRESS:PORT")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            SocketAddress address;
            std::string error;
            return ParseListenAddress(text, address, error) ? "" : error;
          },
          ""));
  options.idleTimeout = "10m";
  serve
      ->add_option("--idle-timeout", options.idleTimeout,
                   "close a client that sent nothing this long while no run goes on (default 10m; 90s, 30m, "
                   "8h, seconds without a unit; 0 for never)")
      ->type_name("TIME")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            std::chrono::milliseconds timeout{};
            std::string error;
            return ParseIdleTimeout(text, timeout, error) ? "" : error;
          },
          ""));
  serve->footer(std::string("One client drives the board at a time; the commands are in man adc786.\n"
                            "SIGINT, SIGTERM and SIGHUP end the server.\n\n") +
                kServeExitHelp);
  return serve;
}

int RunServe(const ServeOptions& options) {
  SocketAddress address;
  std::string error;
  if (!ParseListenAddress(options.listen, address, error)) {
    ReportError(kCommand, "--listen %s: %s", options.listen.c_str(), error.c_str());
    return kExitError;
  }
  ServerOptions server;
  if (!ParseIdleTimeout(options.idleTimeout, server.idleTimeout, error)) {
    ReportError(kCommand, "--idle-timeout %s: %s", options.idleTimeout.c_str(), error.c_str());
    return kExitError;
  }
  StopOnHangUp();
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  if (options.run.address) cfg.adcAddress = *options.run.address;

  Listener listener;
  if (!listener.Bind(address, error)) {
    ReportError(kCommand, "cannot listen on %s: %s; give --listen another address or port",
                options.listen.c_str(), error.c_str());
    return kExitError;
  }
  if (!IsLoopback(address))
    ReportWarning(kCommand,
                  "%s is not a loopback address: anyone who can reach it can drive the board; there is no "
                  "password and no encryption",
                  AddressText(listener.Bound()).c_str());

  // PrepareBoard takes the board's lock before it touches the board; the
  // server holds it until it ends, so no other program drives the board
  // under a client.
  if (!StartBoardDriver(kCommand)) return kExitError;
  if (const int status = PrepareBoard(kCommand, cfg); status != kExitDone) return status;
  if (!listener.Listen(error)) {
    ReportError(kCommand, "cannot listen on %s: %s", AddressText(listener.Bound()).c_str(), error.c_str());
    return kExitError;
  }
  ReportLine("adc786 serve: listening on %s", AddressText(listener.Bound()).c_str());

  PortBoard board;
  StreamedRunSource runs;
  Instrument instrument(board, runs, cfg);
  if (!RunServer(listener, instrument, server)) {
    ReportError(kCommand, "cannot start the server's threads: %s", std::strerror(errno));
    return kExitError;
  }
  ReportLine("adc786 serve: stopped");
  return kExitStoppedByRequest;
}
