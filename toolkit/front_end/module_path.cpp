/*
 * Computes module file names and the directories gfortran writes and searches for module files,
 * from the front end's compile settings. module_search_dirs builds one ordered, de-duplicated
 * directory list. module_files_read and module_file_on_path both walk that list. module_files_read
 * pairs each directory with each file name a source may read.
 */
#include "front_end/module_path.hpp"

#include <algorithm>

#include "common/file_names.hpp"

namespace toolkit {

std::string module_output_dir(const CompileSettings& settings) {
    // The first -mod directory is the -J directory; "." when there is none.
    return settings.module_dirs.empty() ? "." : settings.module_dirs.front();
}

std::vector<std::string> module_search_dirs(const CompileSettings& settings,
                                            const std::string& source) {
    // For source "src/a.f90", module dirs {"m","n"} and include dirs {"inc"}, the result is ".",
    // "src", "n", "inc", "m". A source without a directory part repeats ".", which the
    // de-duplication drops, keeping first occurrences.
    std::vector<std::string> dirs{".",
                                  directory_part(source).empty() ? "." : directory_part(source)};
    if (settings.module_dirs.size() > 1)
        dirs.insert(dirs.end(), settings.module_dirs.begin() + 1, settings.module_dirs.end());
    dirs.insert(dirs.end(), settings.include_dirs.begin(), settings.include_dirs.end());
    if (!settings.module_dirs.empty()) dirs.push_back(settings.module_dirs.front());
    std::vector<std::string> unique;
    for (const std::string& dir : dirs)
        if (std::find(unique.begin(), unique.end(), dir) == unique.end()) unique.push_back(dir);
    return unique;
}

std::string module_file_name(const std::string& module) {
    return module + ".mod";
}

std::string module_smod_file_name(const std::string& module) {
    return module + ".smod";
}

std::string submodule_file_name(const std::string& parent_and_submodule) {
    std::string name = parent_and_submodule;
    std::replace(name.begin(), name.end(), ':', '@');
    return name + ".smod";
}

std::vector<std::string> module_files_read(const CompileSettings& settings,
                                           const std::string& source, const SourceScan& scan) {
    std::vector<std::string> names;
    // Intrinsic modules and modules the source defines itself are skipped. Both .mod and .smod
    // names are added for each used module, so many returned paths may not exist.
    for (const ModuleUse& use : scan.uses) {
        if (use.nature == ModuleNature::intrinsic) continue;
        if (std::find(scan.modules.begin(), scan.modules.end(), use.name) != scan.modules.end())
            continue;
        names.push_back(module_file_name(use.name));
        names.push_back(module_smod_file_name(use.name));
    }
    for (const std::string& extended : scan.needed_submodules)
        names.push_back(submodule_file_name(extended));
    std::vector<std::string> paths;
    for (const std::string& dir : module_search_dirs(settings, source))
        for (const std::string& name : names)
            paths.push_back(join_path(dir, name));
    return paths;
}

bool module_file_on_path(const CompileSettings& settings, const std::string& source,
                         const std::string& module, InputFiles* files) {
    std::vector<std::string> dirs = module_search_dirs(settings, source);
    // A directory counts only when files, if given, allows the path and the file exists on disk;
    // the search stops at the first such directory.
    return std::any_of(dirs.begin(), dirs.end(), [&module, files](const std::string& dir) {
        std::string path = join_path(dir, module_file_name(module));
        return (!files || files->may_exist(path)) && file_exists(path);
    });
}

} // namespace toolkit
