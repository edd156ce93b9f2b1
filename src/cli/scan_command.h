// adc786 scan: one sampling run through the scanning mode's acquisition,
// written as the interactive export (text) or as csv, to a file or to
// standard output.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

struct ScanOptions {
  std::string codes;
  uint32_t points = 1;
  std::string rate;
  uint32_t scans = 1;
  uint32_t delayMs = 0;
  uint32_t averaging = 1;
  std::string range;
  std::string output;
  std::string format;
  bool force = false;
  CLI::Option* codesOption = nullptr;
  CLI::Option* pointsOption = nullptr;
  CLI::Option* rateOption = nullptr;
  CLI::Option* scansOption = nullptr;
  CLI::Option* delayOption = nullptr;
  CLI::Option* averagingOption = nullptr;
  CLI::Option* rangeOption = nullptr;
  CLI::Option* outputOption = nullptr;
};

CLI::App* AddScanCommand(CLI::App& app, ScanOptions& options);
int RunScan(const ScanOptions& options);
