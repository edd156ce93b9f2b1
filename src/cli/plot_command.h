// adc786 plot FILE -o PICTURE [--overlay | --histogram] [--from TIME]
// [--to TIME] [--codes LIST] [--size WxH]: a picture of a recording.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>

#include "cli/recording_summary.h"
#include "plot/plot_recording.h"

struct PlotOptions {
  PlotRequest request;
  std::optional<RunBound> from;  // as stats takes them
  std::optional<RunBound> to;
};

CLI::App* AddPlotCommand(CLI::App& app, PlotOptions& options);
int RunPlot(const PlotOptions& options);
