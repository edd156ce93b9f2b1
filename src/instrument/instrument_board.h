// What the instrument asks of the board: the converter's operations, behind
// a small interface so that the instrument's tests can count and time them.
// PortBoard is the board itself, through board/ and its port driver.
#pragma once

#include <cstdint>

#include "settings/configuration.h"

struct InstrumentBoard {
  virtual ~InstrumentBoard() = default;
  // FindBoard at base: true when the board answers there.
  virtual bool Find(uint32_t base) = 0;
  // Calibrate in cfg.polarity's range; true on success, which sets
  // cfg.calibrationTime and leaves cfg.channelCode selected.
  virtual bool Calibrate(Configuration& cfg) = 0;
  // The control byte cfg.polarity + code.
  virtual void Select(const Configuration& cfg, uint32_t code) = 0;
  // The settling time of cfg's clock class.
  virtual void Settle(const Configuration& cfg) = 0;
  // One reading of cfg.channelCode, cfg.averaging conversions, in volts;
  // -10.0 when the converter did not answer.
  virtual double Read(Configuration& cfg) = 0;
};

class PortBoard : public InstrumentBoard {
 public:
  bool Find(uint32_t base) override;
  bool Calibrate(Configuration& cfg) override;
  void Select(const Configuration& cfg, uint32_t code) override;
  void Settle(const Configuration& cfg) override;
  double Read(Configuration& cfg) override;
};
