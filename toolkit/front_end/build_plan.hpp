#pragma once
// The order of a run's compiles: which source needs which other source's modules, module cycles,
// and modules that no source of the run defines.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "front_end/source_scanner.hpp"

namespace toolkit {

struct Dependency {
    std::size_t source; // index of the source that must compile first
    std::string module; // the module (or "parent:submodule") that makes it needed
};

struct MissingModule {
    std::string module;
    bool found_on_path = false; // a module file of that name exists on the module path
};

struct BuildPlan {
    std::vector<std::vector<Dependency>> depends_on; // per source
    std::vector<std::string> blocked; // per source: why it cannot compile ("" when it can)
    std::vector<std::vector<MissingModule>> external; // per source: modules no source defines
    std::vector<std::string> warnings;
};

struct PlanInput {
    std::vector<std::string> sources; // names, for messages
    std::vector<std::string> objects; // two sources writing one object are never run together
    std::vector<SourceScan> scans;
};

// Whether "<module>.mod" exists where gfortran looks for it when it compiles the source (an
// index into the input's sources).
using ModuleFileLookup = std::function<bool(std::size_t source, const std::string& module)>;

BuildPlan plan_build(const PlanInput& input, const ModuleFileLookup& module_file_exists);

// Module names that gfortran provides itself.
bool is_intrinsic_module(const std::string& name);

// Per source: its cost plus the largest remaining cost of the sources that wait for it, so the
// scheduler can start the longest chain first.
std::vector<double> critical_path_lengths(const BuildPlan& plan, const std::vector<double>& cost);

} // namespace toolkit
