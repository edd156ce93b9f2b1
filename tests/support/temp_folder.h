// A fresh folder for one test under the system's temporary folder, removed
// with everything left in it; ScopedWorkingFolder also makes it the working
// directory for its life. Header only, so the drivers' tests can use it too.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& prefix = "adc786-test") {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + ".XXXXXX")).string();
    if (ec) pattern = "/tmp/" + prefix + ".XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScopedTempFolder() {
    if (path_.empty()) return;
    MakeRemovable(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::string& Dir() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, so a test can see that no other file appeared.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
      names.insert(entry.path().filename().string());
    return names;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  // Tests take permissions away to make a write fail; a test run without
  // root could then not remove what they left.
  static void MakeRemovable(const std::filesystem::path& dir) {
    ::chmod(dir.c_str(), 0755);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.is_directory(ec) && !entry.is_symlink(ec)) MakeRemovable(entry.path());
    }
  }

  std::string path_;
};

// A ScopedTempFolder that is the working directory while it lives; the
// previous working directory comes back at the end.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::string& prefix = "adc786-test") : folder_(prefix) {
    std::error_code ec;
    previous_ = std::filesystem::current_path(ec);
    entered_ = folder_.Made() && ::chdir(folder_.Dir().c_str()) == 0;
  }
  ~ScopedWorkingFolder() {
    std::error_code ignored;
    if (entered_) std::filesystem::current_path(previous_, ignored);
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  bool Entered() const { return entered_; }
  const ScopedTempFolder& folder() const { return folder_; }
  const std::string& Dir() const { return folder_.Dir(); }

 private:
  ScopedTempFolder folder_;
  std::filesystem::path previous_;
  bool entered_ = false;
};
