// Running noise figures of the polled meter: extremes since the last reset,
// and per window of 40, 100 or 200 readings the mean, the standard deviation
// and the effective resolution in bits.
#pragma once

#include <array>
#include <cstdint>

struct NoiseStatistics {
  double maximum = -6000.0;                  // mV, largest reading since ResetExtremes
  double minimum = 6000.0;                   // mV, smallest reading since ResetExtremes
  int32_t windowCount = 1;                   // position the next reading takes in the window
  double windowSum = 0.0;                    // mV
  std::array<double, 201> windowReadings{};  // positions 1..n; 0 unused
  double average = 0.0;                      // mV, last closed window
  double standardDeviation = 0.0;            // mV, last closed window
  double effectiveBits = 0.0;                // bits, last closed window
};

// The same figures over every reading of a run instead of a window (the
// scripted read): the mean and the standard deviation with divisor n, from
// running sums (Welford's), so that a run of any length needs no memory.
struct RunningSpread {
  uint64_t count = 0;
  double mean = 0.0;     // mV
  double squares = 0.0;  // sum of squared deviations from the mean, mV^2
};
void AddToSpread(RunningSpread& spread, double reading);
double StandardDeviationOf(const RunningSpread& spread);

void RestartStatisticsWindow(NoiseStatistics& stats);
void ResetExtremes(NoiseStatistics& stats);
void TrackExtremes(NoiseStatistics& stats, double reading);
int32_t WindowLength(uint32_t calibrationTime);
void UpdateStatistics(NoiseStatistics& stats, double reading, uint32_t polarity, int32_t n);
double EffectiveBits(double standardDeviation, uint32_t polarity);
// A run's readings as one window: their mean, deviation and resolution in
// place of the last closed window's, for a summary over all of them.
void TakeRunAsWindow(NoiseStatistics& stats, const RunningSpread& spread, uint32_t polarity);

// The six figures that the polled screen's block and the scripted read's
// summary show, each under its own labels: the extremes since the last
// reset, their distance, and the last closed window's figures.
struct NoiseFigures {
  double maximum;            // mV
  double minimum;            // mV
  double delta;              // mV, |maximum - minimum|
  double average;            // mV
  double standardDeviation;  // mV
  double effectiveBits;
};
NoiseFigures FiguresOf(const NoiseStatistics& stats);
