// What every scripted command does before it measures: the settings file
// read (never written), the driver bound and started, the board's lock
// taken, and the board looked for and calibrated, each failure told on
// standard error.
#pragma once

#include <cstdint>
#include <string>

#include "board/board_lock.h"

#include "settings/configuration.h"

// Reads 786ewin.cfg into cfg; a missing file gives the defaults quietly,
// a file that is there but cannot be read gives them with a warning. True
// when the values come from the file, false when they are the defaults.
bool ReadCommandSettings(const char* command, Configuration& cfg);

// Binds libnt786.so and starts it with the settings' debug level; false
// after the error line.
bool StartBoardDriver(const char* command);

// Takes the board's lock at address for the rest of the process, so that
// no other program drives the board meanwhile; holder is "adc786 read".
// Not kTaken: why says who holds it or why no lock could be made (then the
// command warns and goes on without it).
BoardLockStatus LockBoard(const char* holder, uint32_t address, std::string& why);

enum class BoardCheck { kCalibrated, kNotFound, kCalibrationFailed, kStopped };
// Looks for the board at cfg.adcAddress and calibrates it. Prints nothing.
BoardCheck CheckBoard(Configuration& cfg);

// The board's lock and CheckBoard at cfg.adcAddress (which must be a board
// address), with the error line of a failure; returns an ExitStatus: done,
// error, or stopped.
int PrepareBoard(const char* command, Configuration& cfg);
