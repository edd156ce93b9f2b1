// The scan benchmark's figures: one set of statistics per set-up and
// metric, kept as TSV (--tsv) and read back to stand beside a later run
// (--before), and printed as the table's rows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/scan_trace.h"

struct Figure {
  std::string setup;
  std::string metric;
  Stats stats;
};

void WriteFigures(const std::string& path, const std::vector<Figure>& figures);
std::vector<Figure> ReadFigures(const std::string& path);
// The figure of setup and metric; nullptr for none.
const Stats* Find(const std::vector<Figure>& figures, const std::string& setup, const std::string& metric);

// The column heads (twice with beside: before and after), then the rows of
// figures[first, end), each with its before figure when beside.
void PrintFigureHeader(bool beside);
void PrintFigures(const std::vector<Figure>& figures, size_t first, size_t end, const std::vector<Figure>& before,
                  bool beside);
