// ReadVolts back to back on the simulated board's fastest clock: the time a
// reading takes at averaging 1 and 16, against the conversion period.
#pragma once

void BenchReadings();
