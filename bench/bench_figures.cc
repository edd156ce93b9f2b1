// One line per figure: setup, metric, n, min, mean, p99, max, tab-separated.
#include "bench/bench_figures.h"

#include <cstdio>
#include <fstream>

// Carries the scan figures from one run to the next and lays them out as table rows. WriteFigures
// and ReadFigures must agree on the order of the seven fields, and set-up and metric names must
// hold no tab. PrintFigures looks up each row's earlier figure through Find, by both names, so the
// two runs may list their figures in different orders.
void WriteFigures(const std::string& path, const std::vector<Figure>& figures) {
  std::ofstream out(path);
  for (const Figure& f : figures)
    out << f.setup << '\t' << f.metric << '\t' << f.stats.n << '\t' << f.stats.min << '\t' << f.stats.mean << '\t'
        << f.stats.p99 << '\t' << f.stats.max << '\n';
}

std::vector<Figure> ReadFigures(const std::string& path) {
  std::vector<Figure> figures;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    Figure f;
    // With no first tab, tab1 + 1 wraps to 0 and the second search starts over; the next line then
    // drops the row.
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    f.setup = line.substr(0, tab1);
    f.metric = line.substr(tab1 + 1, tab2 - tab1 - 1);
    // The blanks in the format also match tabs; a row with fewer than five numbers is left out.
    if (sscanf(line.c_str() + tab2 + 1, "%zu %lf %lf %lf %lf", &f.stats.n, &f.stats.min, &f.stats.mean,
               &f.stats.p99, &f.stats.max) == 5)
      figures.push_back(f);
  }
  return figures;
}

const Stats* Find(const std::vector<Figure>& figures, const std::string& setup, const std::string& metric) {
  // The first match wins, and the pointer holds only while figures is neither changed nor
  // destroyed.
  for (const Figure& f : figures)
    if (f.setup == setup && f.metric == metric) return &f.stats;
  return nullptr;
}

namespace {

void PrintStats(const Stats* s) {
  if (s == nullptr || s->n == 0) {
    // Dashes as wide as the numbers keep the after columns aligned when a row has no earlier
    // figure.
    printf("  %6s %8s %8s %8s %8s", "-", "-", "-", "-", "-");
    return;
  }
  printf("  %6zu %8.1f %8.1f %8.1f %8.1f", s->n, s->min, s->mean, s->p99, s->max);
}

}  // namespace

void PrintFigureHeader(bool beside) {
  printf("  %-25s", "");
  for (int i = 0; i < (beside ? 2 : 1); ++i) printf("  %6s %8s %8s %8s %8s", "n", "min", "mean", "p99", "max");
  printf("\n");
}

void PrintFigures(const std::vector<Figure>& figures, size_t first, size_t end, const std::vector<Figure>& before,
                  bool beside) {
  for (size_t i = first; i < end; ++i) {
    printf("  %-25s", figures[i].metric.c_str());
    if (beside) PrintStats(Find(before, figures[i].setup, figures[i].metric));
    PrintStats(&figures[i].stats);
    printf("\n");
  }
}
