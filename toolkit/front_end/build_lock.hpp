#pragma once
// One build at a time per module directory: gfortran writes a module file under a fixed
// temporary name (m.mod0) and renames it, so two builds that write the same modules at once break
// each other's. A build holds an exclusive lock on a hidden file in the directory; a second build
// waits for it, saying so once.
#include <string>

#include "common/new_file.hpp"

namespace toolkit {

// The lock file's name in the module directory.
inline constexpr const char* BUILD_LOCK_NAME = ".kovra-build.lock";

class BuildLock {
  public:
    // Waits until the directory's lock is this build's ("" is the current directory). An
    // interrupt while waiting ends the run as usual. When the lock file cannot be made (a
    // directory that cannot be written), the build goes on without it.
    explicit BuildLock(const std::string& dir);
    ~BuildLock(); // releases the lock and removes the lock file
    BuildLock(const BuildLock&) = delete;
    BuildLock& operator=(const BuildLock&) = delete;

    bool held() const { return fd_.valid(); }

  private:
    std::string path_;
    UniqueFd fd_;
};

} // namespace toolkit
