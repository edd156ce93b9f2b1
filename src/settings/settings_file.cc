// The settings file: 44 lines of one decimal value each, read a line at a
// time through InputBuffer, written to a temporary file that is renamed
// over the old one so a failed save never leaves a half-written file.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/line_parse.h"
#include "settings/settings_range.h"

uint8_t debugLevel = 0;

namespace {

constexpr const char* kDebugNoticeTitle = "DEBUG ENABLES";
constexpr const char* kDebugNoticeText =
    "\nNote that this version of the application looks at the last line in the 786ewin.cfg "
    "for the letter 'x'. If it finds the x, it reads the line that follows and sets DLL "
    "Debugging accordingly.\n\nTo enable debugging, set that value to greater than zero.";

// One line of the file into InputBuffer, at most 79 characters as the
// console's line read hands them out; false at the end of the file, with
// InputBuffer as it was.
bool ReadFileLine(std::FILE* file) {
  return std::fgets(InputBuffer, kInputBufferSize, file) != nullptr;
}

// Reads the next line into field with parse; a line that does not parse
// leaves the field, and a line past the end of the file gives it its default.
template <typename T, typename Parse>
void ReadField(std::FILE* file, T& field, T fallback, Parse parse) {
  if (!ReadFileLine(file)) {
    field = fallback;
    return;
  }
  parse(InputBuffer, field);
}

void ReadRecord(std::FILE* file, Configuration& cfg) {
  const Configuration defaults;
  ReadField(file, cfg.adcAddress, defaults.adcAddress, ParseUnsigned);
  ReadField(file, cfg.scanRate, defaults.scanRate, ParseDouble);
  ReadField(file, cfg.averaging, defaults.averaging, ParseUnsigned);
  ReadField(file, cfg.interChannelDelay, defaults.interChannelDelay, ParseUnsigned);
  ReadField(file, cfg.pointsPerScan, defaults.pointsPerScan, ParseUnsigned);
  ReadField(file, cfg.scansPerRun, defaults.scansPerRun, ParseUnsignedLong);
  ReadField(file, cfg.polarity, defaults.polarity, ParseUnsigned);
  // The channel byte keeps the low 8 bits of what the line holds.
  uint32_t channel = cfg.channelCode;
  ReadField(file, channel, static_cast<uint32_t>(defaults.channelCode), ParseUnsigned);
  cfg.channelCode = static_cast<uint8_t>(channel);
  for (size_t i = 0; i < cfg.controlCodes.size(); ++i) {
    ReadField(file, cfg.controlCodes[i], defaults.controlCodes[i], ParseUnsigned);
  }
}

// Line 43 must begin with a lower-case x for line 44 to set debugLevel;
// a file that ends before it sets nothing.
void ReadDebugLevel(std::FILE* file) {
  if (!ReadFileLine(file) || InputBuffer[0] != 'x') return;
  if (!ReadFileLine(file)) return;
  int32_t level = 0;
  if (!ParseInt(InputBuffer, level)) return;
  debugLevel = static_cast<uint8_t>(static_cast<uint32_t>(level));
  if (debugLevel != 0) ShowMessageBox(kDebugNoticeTitle, kDebugNoticeText);
}

// A new file gets the mode a plain fopen would give it; a replaced one
// keeps its own.
mode_t ModeForNewFile() {
  struct stat existing;
  if (stat(kSettingsFileName, &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file a save replaces: through a link, the file the link names, so
// that the link stays and the file kept elsewhere gets the new settings.
std::string SaveTarget() {
  struct stat link;
  if (lstat(kSettingsFileName, &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = realpath(kSettingsFileName, nullptr);
    if (resolved != nullptr) {
      std::string target = resolved;
      std::free(resolved);
      return target;
    }
  }
  return kSettingsFileName;
}

bool WriteRecord(std::FILE* file, const Configuration& cfg) {
  bool ok = std::fprintf(file, "%u\n", cfg.adcAddress) > 0;
  ok = ok && std::fprintf(file, "%lf\n", cfg.scanRate) > 0;
  ok = ok && std::fprintf(file, "%u\n", cfg.averaging) > 0;
  ok = ok && std::fprintf(file, "%u\n", cfg.interChannelDelay) > 0;
  ok = ok && std::fprintf(file, "%u\n", cfg.pointsPerScan) > 0;
  ok = ok && std::fprintf(file, "%lu\n", static_cast<unsigned long>(cfg.scansPerRun)) > 0;
  ok = ok && std::fprintf(file, "%u\n", cfg.polarity) > 0;
  ok = ok && std::fprintf(file, "%u\n", static_cast<unsigned>(cfg.channelCode)) > 0;
  for (uint32_t code : cfg.controlCodes) ok = ok && std::fprintf(file, "%u\n", code) > 0;
  ok = ok && std::fprintf(file, "%c\n", 'x') > 0;
  ok = ok && std::fprintf(file, "%d\n", static_cast<int>(debugLevel)) > 0;
  return ok;
}

}  // namespace

bool ReadSettings(Configuration& cfg) {
  std::FILE* file = std::fopen(kSettingsFileName, "r");
  if (file == nullptr) {
    SetDefaultSettings(cfg);
    return false;
  }
  ReadRecord(file, cfg);
  // A file that opens but cannot be read (a folder of that name, an I/O
  // error) is as good as missing.
  if (std::ferror(file)) {
    std::fclose(file);
    SetDefaultSettings(cfg);
    return false;
  }
  BringSettingsIntoRange(cfg);
  ReadDebugLevel(file);
  std::fclose(file);
  return true;
}

bool WriteSettings(const Configuration& cfg) {
  // The rename would replace a file its user may not write; opening it for
  // writing would fail, so a protected settings file is left as it is.
  if (access(kSettingsFileName, F_OK) == 0 && access(kSettingsFileName, W_OK) != 0) return false;
  const std::string target = SaveTarget();
  std::string tempName = target + ".XXXXXX";
  const int fd = mkstemp(tempName.data());
  if (fd < 0) return false;
  fchmod(fd, ModeForNewFile());
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    close(fd);
    unlink(tempName.c_str());
    return false;
  }
  bool ok = WriteRecord(file, cfg);
  ok = (std::fflush(file) == 0) && ok;
  ok = (fsync(fd) == 0) && ok;
  ok = (std::fclose(file) == 0) && ok;
  ok = ok && std::rename(tempName.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(tempName.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const size_t slash = target.rfind('/');
  const std::string folderName = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int folder = open(folderName.c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}
