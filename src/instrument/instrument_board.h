// What the instrument asks of the board: a reading's operations
// (measure/reading.h) and the search, behind a small interface so that the
// instrument's tests can count and time them. PortBoard is the board itself,
// through board/ and its port driver.
#pragma once

#include <cstdint>

#include "measure/reading.h"
#include "settings/configuration.h"

struct InstrumentBoard : ReadingBoard {
  // FindBoard at base: true when the board answers there.
  virtual bool Find(uint32_t base) = 0;
};

class PortBoard : public InstrumentBoard {
 public:
  bool Find(uint32_t base) override;
  bool Calibrate(Configuration& cfg) override;
  void Select(const Configuration& cfg, uint32_t code) override;
  void Settle(const Configuration& cfg) override;
  double Read(Configuration& cfg) override;
};
