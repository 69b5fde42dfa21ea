// The scratch folder of a fuzz target that works on files: made in the
// system's temporary folder ("velmi-fuzz-<name>-XXXXXX") at its first use,
// removed with everything in it when the process ends its run.  Hold it in a
// function-local static, so that the run's exit destroys it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class FuzzScratchFolder {
 public:
  explicit FuzzScratchFolder(const char* name) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / ("velmi-fuzz-" + std::string(name) + "-XXXXXX")).string();
    if (!ec && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  FuzzScratchFolder(const FuzzScratchFolder&) = delete;
  FuzzScratchFolder& operator=(const FuzzScratchFolder&) = delete;
  ~FuzzScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // The folder, without a closing '/'; empty when it could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
