// The front end's argument file: the derived switches, the driver's own switches, the names of the
// back-end and report files, and one record per source naming the files the front end writes.
#include <algorithm>
#include <iterator>

#include "core/dll_exports.hpp"
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/run_state.hpp"
#include "host/temp_files.hpp"
#include "options/option_table.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* EDITION_SWITCH = "-zfe_vesk";
constexpr const char* BACKEND_FILE_SWITCH = "-backend_fig=";
constexpr const char* REPORT_FILE_SWITCH = "-compiler_to_driver ";
constexpr const char* FILENAMES_SWITCH = "-filenames ";
constexpr const char* VERSION_MAJOR_SWITCH = "-zfe_version_major %s";
constexpr const char* VERSION_MINOR_SWITCH = "-zfe_version_minor %s";
constexpr const char* VERSION_PATCH_SWITCH = "-zfe_version_patch %s";
constexpr const char* VERSION_MAJOR = "4";
constexpr const char* VERSION_MINOR = "00";
constexpr const char* VERSION_PATCH = "b";
constexpr const char* FIXED_FORM_EXTENSIONS[] = {"f", "for"};
constexpr const char* FIELD_SEPARATOR = "*";

bool has_fixed_form_extension(const std::string& source) {
    return std::any_of(std::begin(FIXED_FORM_EXTENSIONS), std::end(FIXED_FORM_EXTENSIONS),
                       [&source](const char* ext) { return extension_is(source, ext); });
}

// Without a -fix choice, fixed form is chosen for the whole run only when every source has a
// fixed-form extension; otherwise -nfix lets the front end follow each file's own extension.
void decide_source_form() {
    if (!opts::fix.given)
        opts::fix.set_value_given(
            std::all_of(run.sources.begin(), run.sources.end(), has_fixed_form_extension));
    if (auto rendered = opts::fix.render_switch()) run.fe_switches.add(std::move(*rendered));
}

// One source's record: source*object*[listing*][export list*export fragment].
std::string describe_source(const std::string& source, bool listing_per_source) {
    if (opts::o.effective_text().empty())
        run.object_file_name = change_extension(source, EXT_OBJ, false);
    if (listing_per_source) run.listing_file_name = change_extension(source, EXT_LST, false);

    std::string record =
        concat_strings(source, FIELD_SEPARATOR, run.object_file_name, FIELD_SEPARATOR);
    if (!run.listing_file_name.empty())
        record += concat_strings(run.listing_file_name, FIELD_SEPARATOR);
    if (opts::dll.value) {
        std::string export_list = change_extension(source, EXT_EXPORT_LIST, false);
        std::string fragment = change_extension(source, export_fragment_extension(), false);
        record += concat_strings(export_list, FIELD_SEPARATOR, fragment);
        run.working_files.add(std::move(export_list));
        run.export_fragments.add_copy(fragment);
        run.working_files.add(std::move(fragment));
    }
    run.compiled_objects.add_copy(run.object_file_name);
    run.working_files.add_copy(run.object_file_name);
    if (!run.listing_file_name.empty()) run.working_files.add_copy(run.listing_file_name);
    return record;
}

} // namespace

Outcome<> make_front_end_files() {
    run.fe_args.clear();
    decide_source_form();
    run.fe_switches.add_copy(EDITION_SWITCH);
    Outcome<std::string> backend_file = write_backend_file();
    if (backend_file.ended()) return backend_file.end();
    run.backend_file_name = *backend_file;
    run.temp_files.add_copy(run.backend_file_name);
    run.fe_switches.add(concat_strings(BACKEND_FILE_SWITCH, run.backend_file_name));
    run.fe_switches.add(format_message(VERSION_MAJOR_SWITCH, {VERSION_MAJOR}));
    run.fe_switches.add(format_message(VERSION_MINOR_SWITCH, {VERSION_MINOR}));
    run.fe_switches.add(format_message(VERSION_PATCH_SWITCH, {VERSION_PATCH}));
    run.fe_args.add_all(run.fe_switches);

    Outcome<std::string> report_file = make_temp_file();
    if (report_file.ended()) return report_file.end();
    run.report_file_name = *report_file;
    run.temp_files.add_copy(run.report_file_name);
    run.fe_args.add(concat_strings(REPORT_FILE_SWITCH, run.report_file_name));
    return {};
}

void describe_sources() {
    bool listing_per_source =
        run.listing_file_name.empty() && (opts::lst.value || opts::xref.value);
    for (int i = 0; i < run.sources.count(); ++i) {
        std::string record = describe_source(run.sources.at(i), listing_per_source);
        run.fe_args.add(i == 0 ? concat_strings(FILENAMES_SWITCH, record) : std::move(record));
    }
}
