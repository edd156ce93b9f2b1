// The lines are formatted into blocks of about a megabyte, each handed to
// the file in one write.
#include "scan/scan_file.h"

#include <vector>

#include "measure/scan_text.h"

namespace {

constexpr size_t kBlockBytes = 1 << 20;

}  // namespace

bool WriteScanLines(int fd, const ScanData& data, int stallLimitMs) {
  // A line is begun only while end is below flushAt, so the extra kMaxScanLine bytes leave room
  // for one started on the last byte before the mark. This holds as long as a scan of
  // pointsPerScan values fits in kMaxScanLine.
  std::vector<char> block(kBlockBytes + kMaxScanLine);
  char* end = block.data();
  const char* flushAt = block.data() + kBlockBytes;
  for (uint32_t s = 0; s < data.scans; ++s) {
    const uint32_t* codes = data.codes + static_cast<size_t>(s) * data.pointsPerScan;
    end = AppendScanLine(end, s + 1, codes, data.pointsPerScan, data.polarity);
    if (end >= flushAt) {
      if (!WriteFully(fd, block.data(), static_cast<size_t>(end - block.data()), stallLimitMs)) return false;
      end = block.data();
    }
  }
  return WriteFully(fd, block.data(), static_cast<size_t>(end - block.data()), stallLimitMs);
}

ScanFileStatus OpenScanFile(const char* path, PendingScanFile& file) { return BeginFileSave(path, file); }

ScanFileStatus FinishScanFile(PendingScanFile& file, const ScanData& data) {
  // The argument is evaluated first, so the lines are written before the save is ended, and a
  // false from the writer reaches FinishFileSave as its write result.
  return FinishFileSave(file, WriteScanLines(file.fd, data));
}

ScanFileStatus WriteScanFile(const char* path, const ScanData& data) {
  PendingScanFile file;
  const ScanFileStatus opened = OpenScanFile(path, file);
  if (opened != ScanFileStatus::kSaved) return opened;
  return FinishScanFile(file, data);
}
