#pragma once
// Finds what a Fortran source defines and needs: module, submodule, use and include statements,
// case-insensitive, in free or fixed form (where blanks mean nothing: "U S E M" uses m).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/worker_pool.hpp"
#include "front_end/fortran_source.hpp"
#include "front_end/include_search.hpp"

namespace toolkit {

enum class ModuleNature { unspecified, intrinsic, non_intrinsic };

struct ModuleUse {
    std::string name; // lower case
    ModuleNature nature = ModuleNature::unspecified;
    bool operator==(const ModuleUse&) const = default;
};

struct SourceScan {
    std::vector<std::string> modules;           // modules defined, lower case
    std::vector<std::string> submodules;        // "parent:name" of each submodule defined
    std::vector<ModuleUse> uses;                // modules used (a submodule uses its parent)
    std::vector<std::string> needed_submodules; // "parent:ancestor" a submodule extends
    // Every name the include lines made gfortran look at, found or not, in order.
    std::vector<std::string> include_files;
    bool unfollowed_include = false; // an include could not be looked for as gfortran does
    bool operator==(const SourceScan&) const = default;
};

SourceScan scan_source_text(std::string_view text, SourceForm form, const std::string& dir,
                            const IncludeResolver& resolve);

// Scans a file, with its include files found as gfortran finds them (and both read through the
// search's view of the files, when it has one). Nothing when the source cannot be read.
std::optional<SourceScan> scan_source_file(const std::string& path, SourceForm form,
                                           const IncludeSearch& includes);

struct SourceToScan {
    std::string path;
    SourceForm form;
};

struct ScannedSource {
    std::optional<SourceScan> scan; // nothing when the source cannot be read
    std::uint64_t size = 0;         // of the text scanned
};

// scan_source_file for every source, on the pool's threads beside the calling one when a pool is
// given: the same scans in the same order as one source after the other. gfortran is asked only
// on the calling thread, once the others are done, for the sources that need its answer.
std::vector<ScannedSource> scan_source_files(const std::vector<SourceToScan>& sources,
                                             const IncludeSearch& includes,
                                             WorkerPool* workers = nullptr);

} // namespace toolkit
