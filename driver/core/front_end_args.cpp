// The front end's argument file: the derived switches, the driver's own switches, the names of the
// back-end and report files, and one record per source naming the files the front end writes.
#include "core/dll_exports.hpp"
#include "core/front_end_files.hpp"
#include "core/globals.hpp"
#include "core/names.hpp"
#include "core/steps.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "options/option_table.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

std::string backend_file_to_write;
std::string report_file_name;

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

// Without a -fix choice, the last source's extension decides whether the source form is fixed.
void decide_source_form() {
    if (!opts::fix.given) {
        const std::string& last = sources.at(sources.count() - 1);
        for (const char* ext : FIXED_FORM_EXTENSIONS)
            if (extension_is(last, ext)) opts::fix.set_value_given(1);
    }
    if (auto rendered = opts::fix.render_switch()) fe_switches.add(std::move(*rendered));
}

std::string new_temp_file() {
    std::string name = make_temp_file();
    temp_files.add_copy(name);
    return name;
}

// One source's record: source*object*[listing*][export list*export fragment].
std::string describe_source(const std::string& source, bool listing_per_source) {
    if (opts::o.effective_text().empty())
        object_file_name = change_extension(source, EXT_OBJ, false);
    if (listing_per_source) listing_file_name = change_extension(source, EXT_LST, false);

    std::string record = concat_strings(source, FIELD_SEPARATOR, object_file_name, FIELD_SEPARATOR);
    if (!listing_file_name.empty()) record += concat_strings(listing_file_name, FIELD_SEPARATOR);
    if (opts::dll.value) {
        std::string export_list = change_extension(source, EXT_EXPORT_LIST, false);
        std::string fragment = change_extension(source, export_fragment_extension(), false);
        record += concat_strings(export_list, FIELD_SEPARATOR, fragment);
        working_files.add(std::move(export_list));
        export_fragments.add_copy(fragment);
        working_files.add(std::move(fragment));
    }
    compiled_objects.add_copy(object_file_name);
    working_files.add_copy(object_file_name);
    if (!listing_file_name.empty()) working_files.add_copy(listing_file_name);
    return record;
}

} // namespace

void build_front_end_args() {
    fe_args.clear();
    bool listing_per_source = listing_file_name.empty() && (opts::lst.value || opts::xref.value);

    decide_source_form();
    fe_switches.add_copy(EDITION_SWITCH);
    backend_file_to_write = new_temp_file();
    fe_switches.add(concat_strings(BACKEND_FILE_SWITCH, backend_file_to_write));
    fe_switches.add(format_message(VERSION_MAJOR_SWITCH, {VERSION_MAJOR}));
    fe_switches.add(format_message(VERSION_MINOR_SWITCH, {VERSION_MINOR}));
    fe_switches.add(format_message(VERSION_PATCH_SWITCH, {VERSION_PATCH}));
    fe_args.add_all(fe_switches);

    report_file_name = new_temp_file();
    fe_args.add(concat_strings(REPORT_FILE_SWITCH, report_file_name));

    name_target();

    for (int i = 0; i < sources.count(); ++i) {
        std::string record = describe_source(sources.at(i), listing_per_source);
        fe_args.add(i == 0 ? concat_strings(FILENAMES_SWITCH, record) : std::move(record));
    }
}
