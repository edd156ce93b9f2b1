// The fields are applied in the order the commands always took them; none
// of them reads another, so only the two rules at the end of each part
// depend on what came before.
#include "cli/run_options.h"

#include "board/model786.h"

namespace {

void ApplyInput(const PolledInput& input, Configuration& cfg) {
  if (input.channel)
    cfg.channelCode = static_cast<uint8_t>((cfg.channelCode & kSubChannelBits) | (*input.channel << 4));
  if (input.subChannel)
    cfg.channelCode = static_cast<uint8_t>((cfg.channelCode & kChannelBit) | *input.subChannel);
  cfg.channelCode &= kInputBits;
}

void ApplyScan(const ScanSetUp& scan, Configuration& cfg) {
  if (scan.codes) {
    cfg.pointsPerScan = static_cast<uint32_t>(scan.codes->size());
    for (size_t i = 0; i < scan.codes->size(); ++i) cfg.PointCode(i + 1) = (*scan.codes)[i];
  } else if (scan.points) {
    cfg.pointsPerScan = *scan.points;
  }
  if (scan.delayMs) cfg.interChannelDelay = *scan.delayMs;
  if (cfg.pointsPerScan == 1) cfg.interChannelDelay = 0;
}

}  // namespace

void ApplyRunOptions(const RunOptions& options, Configuration& cfg) {
  if (options.address) cfg.adcAddress = *options.address;
  if (options.input) ApplyInput(*options.input, cfg);
  if (options.averaging) cfg.averaging = *options.averaging;
  if (options.polarity) cfg.polarity = *options.polarity;
  if (options.scan) ApplyScan(*options.scan, cfg);
}
