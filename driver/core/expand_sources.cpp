// The source names as written turned into the existing source files. Once any name holds a
// wildcard, every name is searched as a pattern.
#include <vector>

#include "core/globals.hpp"
#include "core/steps.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* EXT_FREE_FORM = "f90";
constexpr const char* EXT_FIXED_FORM = "for";
constexpr const char* EXT_ANY_FORTRAN = ".f*";
constexpr const char* MSG_NO_SOURCE = "Could not find specified source file %s";

void expand_pattern(const std::string& spec) {
    std::string pattern = has_extension(spec) ? spec : concat_strings(spec, EXT_ANY_FORTRAN);
    std::vector<std::string> found = platform::find_files(pattern);
    if (found.empty()) report(SEV_FATAL, MSG_NO_SOURCE, spec);
    for (std::string& name : found)
        sources.add(std::move(name));
}

void add_named_source(const std::string& spec) {
    const char* default_ext = opts::fix.value ? EXT_FIXED_FORM : EXT_FREE_FORM;
    std::string name = has_extension(spec) ? spec : change_extension(spec, default_ext, false);
    if (!file_exists(name)) {
        report(SEV_FATAL, MSG_NO_SOURCE, name);
        return;
    }
    sources.add(std::move(name));
}

} // namespace

void expand_sources() {
    const bool wildcard_mode = source_specs.has_wildcard();
    for (const std::string& spec : source_specs) {
        if (wildcard_mode)
            expand_pattern(spec);
        else
            add_named_source(spec);
    }
}
