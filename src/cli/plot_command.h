// adc786 plot FILE -o PICTURE [--overlay | --histogram] [--from TIME]
// [--to TIME] [--codes LIST] [--size WxH]: a picture of a recording.
#pragma once

#include <CLI/CLI.hpp>

#include "plot/plot_recording.h"

struct PlotOptions {
  PlotRequest request;
};

CLI::App* AddPlotCommand(CLI::App& app, PlotOptions& options);
int RunPlot(const PlotOptions& options);
