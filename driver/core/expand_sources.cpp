// The source names as written turned into the existing source files. Once any name holds a
// wildcard, every name is searched as a pattern.
#include <vector>

#include "core/file_words.hpp"
#include "core/steps.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "platform/path_search.hpp"
#include "platform/platform.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* EXT_FREE_FORM = "f90";
constexpr const char* EXT_FIXED_FORM = "for";
constexpr const char* EXT_ANY_FORTRAN = ".f*";
constexpr const char* MSG_NO_SOURCE = "Could not find specified source file %s";

// A name without an extension is searched as name plus ".f*". A found name that holds a line break
// ends the expansion.
Outcome<> expand_pattern(const std::string& written, VList& sources) {
    std::string pattern =
        has_extension(written) ? written : concat_strings(written, EXT_ANY_FORTRAN);
    std::vector<std::string> found = platform::find_files(pattern);
    if (found.empty()) return fatal_error(MSG_NO_SOURCE, written);
    for (std::string& name : found) {
        if (holds_line_break(name))
            return fatal_error(MSG_FOUND_LINE_BREAK, line_breaks_marked(name), written);
        sources.add(std::move(name));
    }
    return {};
}

// Without an extension, "prog" becomes "prog.for" under -fix, else "prog.f90". The error reports
// that changed name rather than the written one.
Outcome<> add_named_source(const std::string& written, VList& sources) {
    const char* default_ext = opts::fix.value ? EXT_FIXED_FORM : EXT_FREE_FORM;
    std::string name =
        has_extension(written) ? written : change_extension(written, default_ext, false);
    if (!file_exists(name)) return fatal_error(MSG_NO_SOURCE, name);
    sources.add(std::move(name));
    return {};
}

} // namespace

// The mode is chosen once for the whole list. A single wildcard sends even plain names through
// find_files, so "main" is searched as "main.f*". The first failure ends the expansion and
// discards the partial list.
Outcome<VList> expand_sources(const VList& source_specs) {
    const bool wildcard_mode = source_specs.has_wildcard();
    VList sources;
    for (const std::string& written : source_specs) {
        Outcome<> added =
            wildcard_mode ? expand_pattern(written, sources) : add_named_source(written, sources);
        if (added.ended()) return added.end();
    }
    return sources;
}
