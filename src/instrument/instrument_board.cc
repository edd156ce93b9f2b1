/*
 * Forwards each board operation to one free function; the search and the calibration count as true
 * only for kFound and kDone.
 */
#include "instrument/instrument_board.h"

#include "board/converter.h"

bool PortBoard::Find(uint32_t base) { return FindBoard(base) == Detection::kFound; }

// The leading :: is needed: a plain Calibrate would name this method itself.
bool PortBoard::Calibrate(Configuration& cfg) { return ::Calibrate(cfg) == Calibration::kDone; }

void PortBoard::Select(const Configuration& cfg, uint32_t code) { SelectInput(cfg, code); }

void PortBoard::Settle(const Configuration& cfg) { WaitSettling(cfg); }

double PortBoard::Read(Configuration& cfg) { return ReadVolts(cfg); }
