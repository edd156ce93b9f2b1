// The scan set-ups through adc786 scan (the build's own, beside this
// program, on the simulated board): standard error on a file, where no
// progress line is drawn, and on a pseudo-terminal, where it is; both beside
// the run stage's own run, by their start lag.
#pragma once

void BenchScripted(int repeat);
