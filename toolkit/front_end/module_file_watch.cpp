/*
 * Tracks the module files one compile writes into the module directory, for the cache. The
 * constructor marks every module's .mod and every submodule's .smod as required. It also renames
 * any existing module .smod to a temporary name, so that a .smod present afterwards was written by
 * this compile. settle runs once, after the compile or from the destructor as a failure. It
 * gathers what was written and puts back or deletes each set-aside file.
 */
#include "front_end/module_file_watch.hpp"

#include <cstdio>

#include "common/file_names.hpp"
#include "common/interrupts.hpp"
#include "common/text_file.hpp"
#include "front_end/module_path.hpp"

namespace toolkit {

ModuleFileWatch::ModuleFileWatch(const std::string& module_dir, const SourceScan& scan)
    : module_dir_(module_dir) {
    for (const std::string& module : scan.modules) {
        required_.push_back(module_file_name(module));
        // Every module gets an entry, even with nothing set aside, so settle also collects a .smod
        // the compile creates new.
        SetAside& smod = optional_.emplace_back(SetAside{module_smod_file_name(module), ""});
        std::string path = join_path(module_dir_, smod.name);
        if (!file_exists(path)) continue;
        std::string aside =
            temporary_name(join_path(module_dir_, "." + smod.name), TempScope::shared);
        if (std::rename(path.c_str(), aside.c_str()) != 0) continue;
        smod.aside = aside;
        remember_temporary(aside); // an interrupted compile rewrites the module anyway
    }
    for (const std::string& submodule : scan.submodules)
        required_.push_back(submodule_file_name(submodule));
}

ModuleFileWatch::~ModuleFileWatch() {
    settle(false);
}

// A second call returns nothing. A missing required file empties the result, yet the loop below
// still puts set-aside .smod files back.
std::optional<std::vector<CachedFile>> ModuleFileWatch::settle(bool compiled) {
    if (settled_) return std::nullopt;
    settled_ = true;
    std::vector<CachedFile> written;
    bool complete = compiled;
    for (std::size_t i = 0; compiled && i < required_.size(); ++i) {
        std::optional<std::string> bytes = read_whole_file(join_path(module_dir_, required_[i]));
        if (bytes)
            written.push_back({required_[i], std::move(*bytes)});
        else
            complete = false;
    }
    for (const SetAside& smod : optional_) {
        if (!smod.aside.empty()) forget_temporary(smod.aside);
        std::string path = join_path(module_dir_, smod.name);
        // After a failed compile, any new .smod is ignored and the old one is renamed back over
        // it.
        std::optional<std::string> bytes = compiled ? read_whole_file(path) : std::nullopt;
        if (!bytes) {
            if (!smod.aside.empty()) std::rename(smod.aside.c_str(), path.c_str());
            continue;
        }
        // Unchanged: the old file goes back, so that its time stays as gfortran would leave it.
        if (!smod.aside.empty()) {
            if (read_whole_file(smod.aside) == *bytes)
                std::rename(smod.aside.c_str(), path.c_str());
            else
                std::remove(smod.aside.c_str());
        }
        written.push_back({smod.name, std::move(*bytes)});
    }
    if (!complete) return std::nullopt;
    return written;
}

} // namespace toolkit
