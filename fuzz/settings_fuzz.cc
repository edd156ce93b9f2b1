// Fuzzes the settings reader: any file contents must read without a crash
// into a record whose every field the modes rely on is in range.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/settings_file.h"
#include "settings/settings_range.h"

namespace {

// The reader opens its file by a relative name, so each input is read in a
// scratch directory; the fuzzer's own relative paths (corpus, artifacts)
// need the old working directory back afterwards.
class InScratchDir {
 public:
  InScratchDir() {
    static const std::string scratch = [] {
      char pattern[] = "/tmp/settings-fuzz-XXXXXX";
      return std::string(mkdtemp(pattern) != nullptr ? pattern : "");
    }();
    home_ = open(".", O_RDONLY | O_DIRECTORY);
    entered_ = home_ >= 0 && !scratch.empty() && chdir(scratch.c_str()) == 0;
  }
  ~InScratchDir() {
    if (home_ >= 0) {
      if (fchdir(home_) != 0) std::abort();
      close(home_);
    }
  }
  bool entered() const { return entered_; }

 private:
  int home_ = -1;
  bool entered_ = false;
};

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InScratchDir scratch;
  if (!scratch.entered()) return 0;
  std::FILE* file = std::fopen(kSettingsFileName, "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  Configuration cfg;
  debugLevel = 0;
  Check(ReadSettings(cfg));
  Check(cfg.pointsPerScan >= 1 && cfg.pointsPerScan <= 32);
  Check(cfg.averaging >= 1 && cfg.averaging <= 256);
  Check(cfg.scansPerRun >= 1);
  Check(std::isfinite(cfg.scanRate) && cfg.scanRate > 0.0 && cfg.scanRate <= kHighestScanRate);
  for (size_t i = 1; i <= 32; ++i) Check(cfg.controlCodes[i] <= 31);
  // What a save writes must read back to the same record.
  const Configuration read = cfg;
  const uint8_t level = debugLevel;
  Check(WriteSettings(cfg));
  Configuration back;
  debugLevel = 0;
  Check(ReadSettings(back));
  Check(back.adcAddress == read.adcAddress && back.averaging == read.averaging &&
        back.interChannelDelay == read.interChannelDelay &&
        back.pointsPerScan == read.pointsPerScan && back.scansPerRun == read.scansPerRun &&
        back.polarity == read.polarity && back.channelCode == read.channelCode &&
        back.controlCodes == read.controlCodes && debugLevel == level);
  // Six decimals are written; a rate that rounds to 0 reads back as 1.0.
  const double written = std::round(read.scanRate * 1e6) / 1e6;
  Check(written == 0.0 ? back.scanRate == 1.0 : std::fabs(back.scanRate - read.scanRate) <= 5e-7 * (1 + read.scanRate));
  return 0;
}
