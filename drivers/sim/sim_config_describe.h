// The simulated board's settings described for its log: one line per
// setting, in the words nt786sim.cfg uses.
#pragma once

#include <string>

#include "sim/sim_config.h"

std::string DescribeSimConfig(const SimConfig& config);
