// Fuzzes the settings reader: any file contents must read without a crash
// into a record whose every field the modes rely on is in range.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "settings/settings_file.h"
#include "settings/settings_range.h"

namespace {

// The scratch folder's path, in a plain array: its removal at exit runs
// after the destructors of the statics made before it was registered.
char g_scratch[4096];

void RemoveScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_scratch, ignored);
}

// The reader opens its file by a relative name, so each input is read in a
// scratch folder beside the fuzzer's own binary, in its build folder, made
// once and removed at the fuzzer's exit: nothing is left outside the build
// folder, nor in it after a run that ends normally.
const char* ScratchFolder() {
  static const bool made = [] {
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return false;
    const std::string pattern = (binary.parent_path() / "settings-fuzz-XXXXXX").string();
    if (pattern.size() >= sizeof g_scratch) return false;
    std::memcpy(g_scratch, pattern.c_str(), pattern.size() + 1);
    if (mkdtemp(g_scratch) == nullptr) return false;
    std::atexit(RemoveScratchFolder);
    return true;
  }();
  return made ? g_scratch : nullptr;
}

// The fuzzer's own relative paths (corpus, artifacts) need the old working
// directory back after each input.
class InScratchDir {
 public:
  InScratchDir() {
    const char* scratch = ScratchFolder();
    home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    entered_ = home_ >= 0 && scratch != nullptr && chdir(scratch) == 0;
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
        back.interChannelDelay == read.interChannelDelay && back.pointsPerScan == read.pointsPerScan &&
        back.scansPerRun == read.scansPerRun && back.polarity == read.polarity &&
        back.channelCode == read.channelCode && back.controlCodes == read.controlCodes && debugLevel == level);
  // Six decimals are written; a rate that rounds to 0 reads back as 1.0.
  const double written = std::round(read.scanRate * 1e6) / 1e6;
  Check(written == 0.0 ? back.scanRate == 1.0
                       : std::fabs(back.scanRate - read.scanRate) <= 5e-7 * (1 + read.scanRate));
  return 0;
}
