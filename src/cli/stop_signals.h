// Ctrl+C (SIGINT), SIGTERM and SIGHUP (a closed terminal or ssh connection;
// unless it is ignored, as under nohup) become a stop request to the board
// layer, so that a search, a calibration
// or a run ends through its own way out and keeps what it took. A repeated
// signal never ends the program: GNU timeout sends SIGTERM twice, and the
// run must still write its scans and read its statistics. It only lets a
// write that has made no progress for a while be given up (StopSignals()).
#pragma once

#include "board/stop_request.h"

void InstallStopSignals();

// The stop signal that came first (0: none yet), how many have come, and
// the first one's name as the messages give it: "Ctrl+C", "SIGTERM",
// "SIGHUP".
int FirstStopSignal();
int StopSignals();
const char* StopSignalName(int signal);
