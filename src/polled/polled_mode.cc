// Placeholder until the polled mode lands.
#include "polled/polled_mode.h"

void RunPolledMode(Configuration&, NoiseStatistics&) {}
