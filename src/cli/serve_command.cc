// The address is bound before the board is calibrated, so that one that
// cannot be had is told at once; clients are let in once the board is
// ready, and the listening line says so (scripts and tests wait for it).
#include "cli/serve_command.h"

#include <signal.h>

#include "cli/board_session.h"
#include "cli/cli_report.h"
#include "cli/exit_status.h"
#include "instrument/instrument.h"
#include "instrument/instrument_board.h"
#include "instrument/streamed_run_source.h"
#include "serve/listen_address.h"
#include "serve/listener.h"
#include "serve/server.h"
#include "settings/configuration.h"

namespace {

constexpr const char* kCommand = "serve";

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
  StopOnHangUp();
  Configuration cfg;
  ReadCommandSettings(kCommand, cfg);
  if (options.run.address) cfg.adcAddress = *options.run.address;

  Listener listener;
  if (!listener.Bind(address, error)) {
    ReportError(kCommand, "cannot listen on %s: %s; give --listen another address or port", options.listen.c_str(),
                error.c_str());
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
  RunServer(listener, instrument);
  ReportLine("adc786 serve: stopped");
  return kExitStoppedByRequest;
}
