/*
 * Keeps a run from mixing module files made for different targets, and stamps the module output
 * directory for the chosen target. module_target_conflicts runs two checks. The first reports an
 * output directory that already holds another target's module files when the run defines modules.
 * The second reports each source's first-found module file when it sits in a directory stamped for
 * another target. ReadCheck caches stamps and file lookups across all sources.
 * claim_module_directory writes or removes the stamp.
 */
#include "front_end/module_target.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/text_file.hpp"
#include "front_end/module_path.hpp"

namespace toolkit {

namespace {

bool is_module_file(const std::filesystem::path& path) {
    // Lower-cased first, so "M.MOD" also counts.
    std::string extension = lower_ascii(path.extension().string());
    return extension == ".mod" || extension == ".smod";
}

// With the error_code overload, an unreadable or missing directory gives an empty iteration, so it
// counts as holding no module files.
bool holds_module_files(const std::string& dir) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (is_module_file(entry.path())) return true;
    return false;
}

// The module files the run writes (when its compiles succeed).
std::set<std::string> files_written(const std::vector<SourceScan>& scans) {
    // Both .mod and .smod of each module are named, though a .smod is not always written.
    // check_reads then also skips an old .smod in the output directory.
    std::set<std::string> names;
    for (const SourceScan& scan : scans) {
        for (const std::string& module : scan.modules) {
            names.insert(module_file_name(module));
            names.insert(module_smod_file_name(module));
        }
        for (const std::string& submodule : scan.submodules)
            names.insert(submodule_file_name(submodule));
    }
    return names;
}

bool defines_modules(const std::vector<SourceScan>& scans) {
    return std::any_of(scans.begin(), scans.end(), [](const SourceScan& scan) {
        return !scan.modules.empty() || !scan.submodules.empty();
    });
}

// The module files a source reads, by name: those of the modules it uses but does not define,
// and of the ancestor submodules it extends.
std::vector<std::string> files_read(const SourceScan& scan) {
    // The same names module_files_read builds, without the directories.
    std::vector<std::string> names;
    for (const ModuleUse& use : scan.uses) {
        if (use.nature == ModuleNature::intrinsic ||
            std::find(scan.modules.begin(), scan.modules.end(), use.name) != scan.modules.end())
            continue;
        names.push_back(module_file_name(use.name));
        names.push_back(module_smod_file_name(use.name));
    }
    for (const std::string& extended : scan.needed_submodules)
        names.push_back(submodule_file_name(extended));
    return names;
}

// What the reads of the run's sources are checked against, each directory's stamp read once and
// each module file looked for once, however many sources use it.
struct ReadCheck {
    // References only, so settings, written and chosen must outlive the check. existing also
    // caches negative answers.
    const CompileSettings& settings;
    const std::set<std::string>& written;
    const Target& chosen;
    InputFiles* files;
    std::map<std::string, TargetKind> directory_targets = {};
    std::map<std::string, bool> existing = {};

    bool exists(const std::string& path) {
        auto known = existing.find(path);
        if (known == existing.end())
            known = existing.emplace(path, (!files || files->may_exist(path)) && file_exists(path))
                        .first;
        return known->second;
    }
    TargetKind target_of_directory(const std::string& dir) {
        auto known = directory_targets.find(dir);
        if (known == directory_targets.end())
            known = directory_targets.emplace(dir, module_directory_target(dir)).first;
        return known->second;
    }
};

// Walks the search directories for each name in gfortran's order and stops at the first existing
// file. For example, with linux chosen and "./m.mod" in "." while "." is stamped win64, one
// message is added.
void check_reads(ReadCheck& check, const SourceRecord& record, const SourceScan& scan,
                 std::vector<std::string>& conflicts) {
    const CompileSettings& settings = check.settings;
    const Target& chosen = check.chosen;
    std::string output_dir = module_output_dir(settings);
    for (const std::string& name : files_read(scan)) {
        for (const std::string& dir : module_search_dirs(settings, record.source)) {
            std::string path = join_path(dir, name);
            if (!check.exists(path)) continue;
            // A module file the run writes anew in its own directory is the target's by then.
            if (dir == output_dir && check.written.count(name) != 0) break;
            TargetKind kind = check.target_of_directory(dir);
            if (kind != chosen.kind)
                conflicts.push_back(record.source + " would read " + path + ", made for " +
                                    target_of(kind).description + ", not for " +
                                    chosen.description +
                                    ": move it away, and give each target's module files a "
                                    "directory of their own (-mod)");
            break; // gfortran reads the first it finds
        }
    }
}

} // namespace

TargetKind module_directory_target(const std::string& dir) {
    // A missing or unparsable stamp means linux. The text is trimmed, so the "win64\n" that
    // claim_module_directory writes parses.
    std::optional<std::string> stamp = read_whole_file(join_path(dir, MODULE_TARGET_STAMP));
    std::optional<Target> named = stamp ? parse_target(trim(*stamp).c_str()) : std::nullopt;
    return named ? named->kind : TargetKind::linux;
}

std::vector<std::string> module_target_conflicts(const CompileSettings& settings,
                                                 const std::vector<SourceRecord>& records,
                                                 const std::vector<SourceScan>& scans,
                                                 const Target& chosen, InputFiles* files) {
    // Records and scans are paired by index; entries beyond the shorter vector are not checked.
    std::vector<std::string> conflicts;
    std::set<std::string> written = files_written(scans);
    std::string output_dir = module_output_dir(settings);
    ReadCheck check{settings, written, chosen, files};
    // Cheap tests first: the directory is listed only when the run defines modules and the stamp
    // disagrees.
    if (defines_modules(scans) && check.target_of_directory(output_dir) != chosen.kind &&
        holds_module_files(output_dir))
        conflicts.push_back("the module files in " + output_dir + " were made for " +
                            target_of(check.target_of_directory(output_dir)).description +
                            ", not for " + chosen.description +
                            ": give each target's module files a directory of their own "
                            "(-mod), or remove these");
    for (std::size_t i = 0; i < records.size() && i < scans.size(); ++i)
        check_reads(check, records[i], scans[i], conflicts);
    std::vector<std::string> once; // a source named twice would say the same twice
    // Moves each first occurrence into once; conflicts is left with moved-from strings and is not
    // used afterwards.
    for (std::string& conflict : conflicts)
        if (std::find(once.begin(), once.end(), conflict) == once.end())
            once.push_back(std::move(conflict));
    return once;
}

bool claim_module_directory(const CompileSettings& settings, const std::vector<SourceScan>& scans,
                            const Target& chosen) {
    // A run that defines no module writes nothing into the directory, so it leaves any stamp as it
    // is.
    if (!defines_modules(scans)) return true;
    std::string stamp = join_path(module_output_dir(settings), MODULE_TARGET_STAMP);
    // For Linux the stamp is removed, and a missing stamp's error is ignored, since no stamp
    // already means linux.
    if (!chosen.windows()) {
        std::error_code ignored;
        std::filesystem::remove(stamp, ignored);
        return true;
    }
    // An existing matching stamp is not rewritten.
    if (module_directory_target(module_output_dir(settings)) == chosen.kind) return true;
    if (WriteResult written = write_file_atomically(stamp, std::string(chosen.name) + "\n");
        !written) {
        print_error("cannot write " + stamp + ": " + written.error);
        return false;
    }
    return true;
}

} // namespace toolkit
