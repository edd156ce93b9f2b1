// The temporary file lives in the target's own folder, so the rename that
// replaces the target never crosses a file system; an interrupted save
// leaves either the old file or the new one, never half of one.
#include "scan/scan_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scan/scan_text.h"

namespace {

constexpr size_t kBlockBytes = 1 << 20;

bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// The mode a file created by fopen would get: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A pipe or a device has no contents to replace: it is written in place,
// as opening it for writing would, and never renamed over. A pipe nobody
// reads is refused at once rather than waited on.
ScanFileStatus OpenInPlace(const char* path, PendingScanFile& file) {
  const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ScanFileStatus::kCannotOpen;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return ScanFileStatus::kCannotOpen;
  }
  file.fd = fd;
  file.temporary.clear();
  file.target = path;
  return ScanFileStatus::kSaved;
}

}  // namespace

bool WriteScanLines(int fd, const ScanData& data) {
  std::vector<char> block(kBlockBytes + kMaxScanLine);
  char* end = block.data();
  const char* flushAt = block.data() + kBlockBytes;
  for (uint32_t s = 0; s < data.scans; ++s) {
    const uint32_t* codes = data.codes + static_cast<size_t>(s) * data.pointsPerScan;
    end = AppendScanLine(end, s + 1, codes, data.pointsPerScan, data.polarity);
    if (end >= flushAt) {
      if (!WriteAll(fd, block.data(), static_cast<size_t>(end - block.data()))) return false;
      end = block.data();
    }
  }
  return WriteAll(fd, block.data(), static_cast<size_t>(end - block.data()));
}

ScanFileStatus OpenScanFile(const char* path, PendingScanFile& file) {
  // A folder, or an existing file without write permission, cannot be
  // opened for writing; a replaced file keeps its mode.
  mode_t mode = NewFileMode();
  std::string target = path;
  struct stat existing;
  if (::stat(path, &existing) == 0) {
    if (S_ISDIR(existing.st_mode) || ::access(path, W_OK) != 0) return ScanFileStatus::kCannotOpen;
    if (!S_ISREG(existing.st_mode)) return OpenInPlace(path, file);
    mode = existing.st_mode & 07777;
    // Through a link the file it names is replaced, not the link itself.
    struct stat link;
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
      char* resolved = ::realpath(path, nullptr);
      if (resolved == nullptr) return ScanFileStatus::kCannotOpen;
      target = resolved;
      std::free(resolved);
    }
  } else if (errno != ENOENT) {
    return ScanFileStatus::kCannotOpen;
  }

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = target.substr(folder.size());
  if (base.empty()) return ScanFileStatus::kCannotOpen;
  std::string temporary = folder + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return ScanFileStatus::kCannotOpen;
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return ScanFileStatus::kCannotOpen;
  }
  file.fd = fd;
  file.temporary = temporary;
  file.target = target;
  return ScanFileStatus::kSaved;
}

ScanFileStatus FinishScanFile(PendingScanFile& file, const ScanData& data) {
  bool ok = WriteScanLines(file.fd, data);
  if (file.temporary.empty()) {  // written in place: nothing to sync or rename
    ok = (::close(file.fd) == 0) && ok;
    file.fd = -1;
    return ok ? ScanFileStatus::kSaved : ScanFileStatus::kWriteFailed;
  }
  ok = ok && ::fsync(file.fd) == 0;
  ok = (::close(file.fd) == 0) && ok;
  file.fd = -1;
  ok = ok && ::rename(file.temporary.c_str(), file.target.c_str()) == 0;
  if (!ok) {
    ::unlink(file.temporary.c_str());
    return ScanFileStatus::kWriteFailed;
  }
  return ScanFileStatus::kSaved;
}

ScanFileStatus WriteScanFile(const char* path, const ScanData& data) {
  PendingScanFile file;
  const ScanFileStatus opened = OpenScanFile(path, file);
  if (opened != ScanFileStatus::kSaved) return opened;
  return FinishScanFile(file, data);
}
