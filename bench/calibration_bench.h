// Calibration on the simulated board with each clock's default
// calibration_ms: the board search's time, calibrationTime and the class it
// gives.
#pragma once

void BenchCalibration();
