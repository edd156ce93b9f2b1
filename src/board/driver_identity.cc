// The SONAME is read from the object's dynamic section in memory, through
// the loader's link map: no file is opened and nothing asked of the driver.
#include "board/driver_identity.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>

#include <cstdlib>

#include "board/driver_binding.h"
#include "nt786.h"

#ifndef ADC786_BUILT_DRIVER
#error "ADC786_BUILT_DRIVER must name the driver this build installs as libnt786.so"
#endif

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

DriverKind KindOfName(const std::string& name) {
  if (name == NT786_LIBRARY_NAME) return DriverKindOfFile(std::string("libnt786-") + ADC786_BUILT_DRIVER + ".so");
  return DriverKindOfFile(name);
}

}  // namespace

std::string RealPath(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  return result;
}

std::string SonameOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr ||
      map->l_ld == nullptr)
    return "";
  ElfW(Addr) strings = 0;
  ElfW(Xword) soname = 0;
  bool named = false;
  for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_STRTAB) strings = entry->d_un.d_ptr;
    if (entry->d_tag == DT_SONAME) {
      soname = entry->d_un.d_val;
      named = true;
    }
  }
  if (!named || strings == 0) return "";
  // The loader turns the section's addresses into run-time ones in place on
  // most machines, and leaves them as offsets on a few.
  if (strings < map->l_addr) strings += map->l_addr;
  return reinterpret_cast<const char*>(strings + soname);
}

DriverKind BoundDriverKind() {
  const void* init = reinterpret_cast<const void*>(BoundPortDriver().init);
  const std::string soname = SonameOf(init);
  if (!soname.empty()) return KindOfName(soname);
  Dl_info info{};
  if (dladdr(init, &info) == 0 || info.dli_fname == nullptr) return DriverKind::kUnknown;
  return KindOfName(BaseName(RealPath(info.dli_fname)));
}
