// The command line of plot; the reading and the drawing are the plot
// room's. A picture is written whole or not at all: an existing one is
// replaced only once the new one is complete.
#include "cli/commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_report.h"
#include "cli/recording_summary.h"
#include "cli/shared_options.h"
#include "plot/picture_layout.h"

namespace {

// Declares the options of plot and turns them into one PlotRecording call. AddPlotCommand ties
// CLI11 to the fields of the caller's PlotOptions, and RunPlot works on a copy of its request. The
// time bounds take two steps: their text becomes a RunBound during the parse, and a callback that
// RunPlot puts into the request turns that into seconds once a recording's header is at hand.
constexpr const char* kCommand = "plot";

// --from and --to as stats takes them: seconds into the run or a time of
// day on the recording's clock, placed once the header is read.
CLI::Option* AddBound(CLI::App& command, const char* name, const char* help, std::optional<RunBound>& bound) {
  // The callback runs during the parse, after AddBound has returned. It holds a reference to bound
  // and the bare pointer name, so both must last until then; the names passed here are literals.
  return command
      .add_option_function<std::string>(
          name,
          [&bound, name](const std::string& text) {
            // The text is parsed into a local first, so bound changes only when the whole of it
            // was understood. The exception makes a bad time a parse error like any other bad
            // option.
            RunBound parsed;
            std::string error;
            if (!ParseRunBound(text, parsed, error)) throw CLI::ValidationError(name, error);
            bound = parsed;
          },
          help)
      ->type_name("TIME");
}

}  // namespace

CLI::App* AddPlotCommand(CLI::App& app, PlotOptions& options) {
  // A reference, not a copy: the options and callbacks below write through it during the parse, so
  // the caller's options must still exist then.
  PlotRequest& request = options.request;
  CLI::App* plot = app.add_subcommand(
      "plot",
      "A picture of a recording that scan or read wrote (csv or text), PNG or SVG by the picture's "
      "name: each code's readings against the run's time, a panel a code, or with --histogram each "
      "code's readings counted by converter code.");
  plot->add_option("FILE", request.input, "the recording (- for standard input)")->required();
  plot->add_option("-o,--output", request.output, "the picture to write, NAME.png or NAME.svg")
      ->required()
      ->type_name("PICTURE");
  plot->add_flag("--overlay", request.overlay, "every code in one panel, with a legend");
  plot->add_flag("--histogram", request.histogram,
                 "each code's readings counted by converter code, with their mean and standard deviation");
  AddBound(*plot, "--from",
           "draw from this time on: seconds into the run (90, 30m, 8h) or a time of day (14:30, 14:30:15) on "
           "the recording's clock; default its start",
           options.from);
  AddBound(*plot, "--to", "draw up to this time, as --from; default its end", options.to);
  // The list is checked during the parse, so a bad one is refused before RunPlot starts.
  plot->add_option_function<std::string>(
          "-C,--codes",
          [&request](const std::string& text) {
            std::string error;
            if (!ParseCodeList(text, request.codes, error)) throw CLI::ValidationError("--codes", error);
          },
          "the codes to draw, e.g. 0-3,8 (default every code of the recording)")
      ->type_name("LIST");
  // The limits in the message and the default in the help are put together from the constants, so
  // the texts follow when those change.
  plot->add_option_function<std::string>(
          "--size",
          [&request](const std::string& text) {
            if (!ParsePictureSize(text, request.size.width, request.size.height))
              throw CLI::ValidationError("--size", "'" + text + "' is no size: WIDTHxHEIGHT in pixels, from " +
                                                       std::to_string(kSmallestPictureWidth) + "x" +
                                                       std::to_string(kSmallestPictureHeight) + " to " +
                                                       std::to_string(kLargestPictureSide) + "x" +
                                                       std::to_string(kLargestPictureSide));
          },
          "the picture's size in pixels (default " + std::to_string(kDefaultPictureWidth) + "x" +
              std::to_string(kDefaultPictureHeight) + ")")
      ->type_name("WxH");
  // Both flags must have been added by now, since get_option throws for an unknown name. Giving
  // the two together is then refused by the parse.
  plot->get_option("--overlay")->excludes(plot->get_option("--histogram"));
  plot->footer(
      "Each pixel column shows the least and the greatest reading that falls in it, so that no "
      "spike is lost however long the run. The time axis counts seconds from the recording's "
      "start; the title is its command and set-up. An existing picture is replaced once the new "
      "one is complete.\n\n"
      "Exit status: 0 the picture written, 1 error (bad option, a recording that cannot be read, "
      "no scans to draw, a picture that cannot be written).");
  return plot;
}

int RunPlot(const PlotOptions& options) {
  PlotRequest request = options.request;
  // Copied and captured by value, so the callback stays valid on its own wherever the request
  // goes.
  const std::optional<RunBound> from = options.from, to = options.to;
  request.bounds = [from, to](const RecordingHeader& header, std::optional<double>& first,
                              std::optional<double>& last, std::string& error) {
    double seconds = 0.0;
    // A bound that was not given leaves its output untouched: --from 90 alone sets first to 90 and
    // does not write last.
    if (from) {
      if (!ResolveBound(*from, header, seconds, error)) return false;
      first = seconds;
    }
    if (to) {
      // When this fails, first may already be set, so the caller must go by the false result and
      // the error text.
      if (!ResolveBound(*to, header, seconds, error)) return false;
      last = seconds;
    }
    return true;
  };
  const PlotResult result = PlotRecording(request);
  if (!result.drawn) {
    // The error goes in as an argument, not as the format, so a percent sign in it, say from a
    // file name, is printed as it stands.
    ReportError(kCommand, "%s", result.error.c_str());
    return kExitError;
  }
  return kExitDone;
}
