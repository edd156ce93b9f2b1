// A fresh folder under /tmp for the export tests, removed with what is left
// in it; it lists its names so a test can see that no other file appeared.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

class ScanTestFolder {
 public:
  ScanTestFolder() {
    char pattern[] = "/tmp/scan_test.XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScanTestFolder() {
    ::chmod(path_.c_str(), 0755);
    for (const std::string& name : Names()) {
      const std::string path = Path(name);
      ::chmod(path.c_str(), 0755);
      if (::rmdir(path.c_str()) != 0) std::remove(path.c_str());
    }
    ::rmdir(path_.c_str());
  }
  ScanTestFolder(const ScanTestFolder&) = delete;
  ScanTestFolder& operator=(const ScanTestFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::string& Dir() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = ::opendir(path_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      ::closedir(d);
    }
    return names;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};
