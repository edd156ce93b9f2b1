// Every name flistxattr gives is copied, whatever its namespace (user.,
// security., trusted. for root, system.posix_acl_access): the kernel
// decides what this user may set, and a refusal is reported, never skipped,
// so no attribute is ever dropped unnoticed.
#include "files/file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <set>
#include <string>

namespace {

// The attribute names of fd; false when they cannot be listed. A file
// system without extended attributes has none.
bool Names(int fd, std::set<std::string>& names) {
  names.clear();
  std::string list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return false;
    list.resize(static_cast<size_t>(got));
    break;
  }
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\0', at);
    const size_t stop = end == std::string::npos ? list.size() : end;
    if (stop > at) names.insert(list.substr(at, stop - at));
    at = stop + 1;
  }
  return true;
}

enum class Lookup { kFound, kAbsent, kFailed };

Lookup Value(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return errno == ENODATA ? Lookup::kAbsent : Lookup::kFailed;
    value.resize(static_cast<size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return errno == ENODATA ? Lookup::kAbsent : Lookup::kFailed;
    value.resize(static_cast<size_t>(got));
    return Lookup::kFound;
  }
}

}  // namespace

bool CopyExtendedAttributes(int from, int to) {
  std::set<std::string> wanted, present;
  if (!Names(from, wanted) || !Names(to, present)) return false;
  for (const std::string& name : wanted) {
    std::string value, current;
    const Lookup lookup = Value(from, name, value);
    if (lookup == Lookup::kAbsent) continue;  // removed meanwhile
    if (lookup == Lookup::kFailed) return false;
    // One the new file already holds alike (a security label) is left as it is.
    if (present.count(name) != 0 && Value(to, name, current) == Lookup::kFound && current == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  for (const std::string& name : present) {
    if (wanted.count(name) != 0) continue;
    if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return false;
  }
  return true;
}
