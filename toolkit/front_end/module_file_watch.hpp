#pragma once
// The module files one compile writes, for the compile cache to store. "<module>.smod" is
// written only for a module with separate module procedures, so an old one is set aside during
// the compile: afterwards the file is there only when this compile wrote it.
#include <optional>
#include <string>
#include <vector>

#include "cache/cache_entry.hpp"
#include "front_end/source_scanner.hpp"

namespace toolkit {

class ModuleFileWatch {
  public:
    // Watches the module files of the modules and submodules the scan found, in module_dir.
    ModuleFileWatch(const std::string& module_dir, const SourceScan& scan);
    ModuleFileWatch(const ModuleFileWatch&) = delete;
    ModuleFileWatch& operator=(const ModuleFileWatch&) = delete;
    ~ModuleFileWatch(); // a watch never settled puts back what it set aside

    // After the compile: the files it wrote (nothing when it failed or an expected file is
    // missing). Puts back what was set aside and not rewritten.
    std::optional<std::vector<CachedFile>> settle(bool compiled);

  private:
    struct SetAside {
        std::string name;
        std::string aside; // "" when there was no such file
    };
    std::string module_dir_;
    std::vector<std::string> required_; // always written by a successful compile
    std::vector<SetAside> optional_;
    bool settled_ = false;
};

} // namespace toolkit
