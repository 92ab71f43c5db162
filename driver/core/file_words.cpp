// File words by extension: objects (patterns expanded), libraries, import definitions, resources
// and sources; and the sources the file option names, whatever their extension.
#include "core/file_words.hpp"

#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "platform/path_search.hpp"
#include "platform/platform.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_NO_OBJECT = "Could not find specified object file %s";
constexpr const char* MSG_NO_LIBRARY = "Could not find specified library file %s";
constexpr const char* MSG_MOD_REFUSED = "Cannot use .%s as a source file extension";
constexpr const char* MSG_NO_RC_SCRIPT = "Could not find specified resource compiler file %s";
constexpr const char* MSG_NO_RES_FILE = "Could not find specified resource file %s";
constexpr const char* MSG_ONE_RESOURCE =
    "Only one resource compiler or resource file may be specified";

// Either list being nonempty means a resource was already named. A script fills both lists,
// because its .res name is recorded too.
bool resource_named(const RunState& run) {
    return !run.rc_scripts.empty() || !run.res_files.empty();
}

// Only the first call sets the name, and later files leave it alone.
void record_first_file(RunState& run, const std::string& name) {
    if (run.first_file_recorded) return;
    run.first_file_name = name;
    run.first_file_recorded = true;
}

// A pattern adds every object it finds (not the first-file name); a plain name must exist.
void add_objects(RunState& run, const std::string& word) {
    // Objects found by a pattern are not recorded as the first file. object_wildcard_used is set
    // only when something matched.
    if (holds_wildcard(word)) {
        std::vector<std::string> found = platform::find_files(word);
        if (found.empty()) fatal(MSG_NO_OBJECT, word);
        for (std::string& name : found) {
            if (holds_line_break(name)) fatal(MSG_FOUND_LINE_BREAK, line_breaks_marked(name), word);
            run.cmdline_objects.add(std::move(name));
        }
        if (!found.empty()) run.object_wildcard_used = true;
        return;
    }
    if (!file_exists(word)) {
        fatal(MSG_NO_OBJECT, word);
    }
    run.cmdline_objects.add_copy(word);
    record_first_file(run, word);
}

// A missing library only warns and is left out. A found one is stored as SWITCH_LIB, a space, then
// the name.
void add_library(RunState& run, const std::string& word) {
    if (file_exists(word))
        run.cmdline_libraries.add(concat_strings(SWITCH_LIB, " ", word));
    else
        warning(MSG_NO_LIBRARY, word);
}

// The script is stored in quotes, and its .res name goes to res_files, so a later .rc or .res word
// counts as a second resource.
void add_resource_script(RunState& run, const std::string& word) {
    if (!file_exists(word)) {
        fatal(MSG_NO_RC_SCRIPT, word);
    }
    if (resource_named(run)) {
        fatal(MSG_ONE_RESOURCE);
    }
    run.rc_scripts.add(concat_strings("\"", word, "\""));
    run.res_files.add(change_extension(word, EXT_RES, false));
}

// The .res name is stored unquoted, unlike a script's.
void add_compiled_resource(RunState& run, const std::string& word) {
    if (!file_exists(word)) {
        fatal(MSG_NO_RES_FILE, word);
    }
    if (resource_named(run)) {
        fatal(MSG_ONE_RESOURCE);
    }
    run.res_files.add_copy(word);
}

} // namespace

// The name is kept as written and is expanded later by expand_sources; it can still become the
// first-file name.
void add_source(RunState& run, const std::string& name) {
    run.source_specs.add_copy(name);
    record_first_file(run, name);
}

// Any extension not listed here, and a name with none, makes the word a source.
void sort_file_word(RunState& run, const std::string& word) {
    if (extension_is(word, EXT_OBJ))
        add_objects(run, word);
    else if (extension_is(word, EXT_LIB))
        add_library(run, word);
    else if (extension_is(word, EXT_IMP))
        run.import_defs.add_copy(word);
    else if (extension_is(word, EXT_MOD))
        fatal(MSG_MOD_REFUSED, EXT_MOD);
    else if (extension_is(word, EXT_RC))
        add_resource_script(run, word);
    else if (extension_is(word, EXT_RES))
        add_compiled_resource(run, word);
    else
        add_source(run, word);
}
