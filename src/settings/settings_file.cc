// The settings file: 44 lines of one decimal value each, read a line at a
// time into a buffer of its own, saved through the shared file save so a
// failed save never leaves a half-written file.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "files/file_replace.h"
#include "settings/line_parse.h"
#include "settings/settings_range.h"

uint8_t debugLevel = 0;

namespace {

// Far more than 44 lines can hold; a larger file is no settings file.
constexpr off_t kMaxSettingsBytes = 1 << 20;
// A line is read 79 characters at a time, as the console's line read hands
// out a typed line, so that a longer line spills into the next field as it
// always has.
constexpr int kLineBufferSize = 80;

// The file, a line at a time.
struct SettingsLines {
  std::FILE* file;
  char line[kLineBufferSize] = {};

  // The next line into line; false at the end of the file, with line as it
  // was.
  bool Next() { return std::fgets(line, sizeof line, file) != nullptr; }
};

// Reads the next line into field with parse; a line that does not parse
// leaves the field, and a line past the end of the file gives it its default.
template <typename T, typename Parse>
void ReadField(SettingsLines& lines, T& field, T fallback, Parse parse) {
  if (!lines.Next()) {
    field = fallback;
    return;
  }
  parse(lines.line, field);
}

void ReadRecord(SettingsLines& lines, Configuration& cfg) {
  const Configuration defaults;
  ReadField(lines, cfg.adcAddress, defaults.adcAddress, ParseUnsigned);
  ReadField(lines, cfg.scanRate, defaults.scanRate, ParseDouble);
  ReadField(lines, cfg.averaging, defaults.averaging, ParseUnsigned);
  ReadField(lines, cfg.interChannelDelay, defaults.interChannelDelay, ParseUnsigned);
  ReadField(lines, cfg.pointsPerScan, defaults.pointsPerScan, ParseUnsigned);
  ReadField(lines, cfg.scansPerRun, defaults.scansPerRun, ParseUnsignedLong);
  ReadField(lines, cfg.polarity, defaults.polarity, ParseUnsigned);
  // The channel byte keeps the low 8 bits of what the line holds.
  uint32_t channel = cfg.channelCode;
  ReadField(lines, channel, static_cast<uint32_t>(defaults.channelCode), ParseUnsigned);
  cfg.channelCode = static_cast<uint8_t>(channel);
  for (size_t i = 0; i < cfg.controlCodes.size(); ++i) {
    ReadField(lines, cfg.controlCodes[i], defaults.controlCodes[i], ParseUnsigned);
  }
}

// Line 43 must begin with a lower-case x for line 44 to set debugLevel;
// a file that ends before it sets nothing. True when it set a level above 0.
bool ReadDebugLevel(SettingsLines& lines) {
  if (!lines.Next() || lines.line[0] != 'x') return false;
  if (!lines.Next()) return false;
  int32_t level = 0;
  if (!ParseInt(lines.line, level)) return false;
  debugLevel = static_cast<uint8_t>(static_cast<uint32_t>(level));
  return debugLevel != 0;
}

// Only a regular file is opened: a pipe would hold start-up in its open
// (opened without blocking, it is refused) and a device could be endless.
std::FILE* OpenSettingsFile() {
  const int fd = open(kSettingsFileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSettingsBytes) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "r");
  if (file == nullptr) close(fd);
  return file;
}

void AppendLine(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(std::string& text, const char* format, ...) {
  char line[512];  // the widest "%lf" of a double is 317 characters
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length > 0) text.append(line, static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1);
}

std::string RecordText(const Configuration& cfg) {
  std::string text;
  AppendLine(text, "%u\n", cfg.adcAddress);
  AppendLine(text, "%lf\n", cfg.scanRate);
  AppendLine(text, "%u\n", cfg.averaging);
  AppendLine(text, "%u\n", cfg.interChannelDelay);
  AppendLine(text, "%u\n", cfg.pointsPerScan);
  AppendLine(text, "%lu\n", static_cast<unsigned long>(cfg.scansPerRun));
  AppendLine(text, "%u\n", cfg.polarity);
  AppendLine(text, "%u\n", static_cast<unsigned>(cfg.channelCode));
  for (uint32_t code : cfg.controlCodes) AppendLine(text, "%u\n", code);
  AppendLine(text, "%c\n", 'x');
  AppendLine(text, "%d\n", static_cast<int>(debugLevel));
  return text;
}

}  // namespace

bool ReadSettings(Configuration& cfg, bool& debugNoticeDue) {
  debugNoticeDue = false;
  std::FILE* file = OpenSettingsFile();
  if (file == nullptr) {
    SetDefaultSettings(cfg);
    return false;
  }
  SettingsLines lines{file};
  ReadRecord(lines, cfg);
  // A file that opens but cannot be read (an I/O error) is as good as
  // missing.
  if (std::ferror(file)) {
    std::fclose(file);
    SetDefaultSettings(cfg);
    return false;
  }
  BringSettingsIntoRange(cfg);
  debugNoticeDue = ReadDebugLevel(lines);
  std::fclose(file);
  return true;
}

bool ReadSettings(Configuration& cfg) {
  bool debugNoticeDue = false;
  return ReadSettings(cfg, debugNoticeDue);
}

bool WriteSettings(const Configuration& cfg, int& error) {
  const std::string text = RecordText(cfg);
  FileSave save;
  error = 0;
  if (BeginFileSave(kSettingsFileName, save) != SaveStatus::kSaved) {
    error = errno;
    return false;
  }
  const bool written = WriteFully(save.fd, text.data(), text.size());
  const int writeError = written ? 0 : errno;
  if (FinishFileSave(save, written) == SaveStatus::kSaved) return true;
  error = written ? errno : writeError;
  return false;
}

bool WriteSettings(const Configuration& cfg) {
  int error = 0;
  return WriteSettings(cfg, error);
}
