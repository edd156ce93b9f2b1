// The settling wait as the screens show it: "waiting settling time..." on
// the status line for as long as the wait lasts, wiped at its end.
#pragma once

#include "settings/configuration.h"

void WaitSettlingTime(const Configuration& cfg);
