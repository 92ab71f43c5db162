// The front end's argument file: the derived switches, the driver's own switches, the names of the
// back-end and report files, and one record per source naming the files the front end writes.
#include <algorithm>
#include <iterator>

#include "core/dll_exports.hpp"
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "options/option_table.hpp"
#include "protocol/tool_protocol.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* EDITION_SWITCH = "-zfe_vesk";
using protocol::BACKEND_FILE_SWITCH;
using protocol::FILENAMES_SWITCH;
using protocol::REPORT_FILE_SWITCH;
constexpr const char* VERSION_MAJOR_SWITCH = "-zfe_version_major %s";
constexpr const char* VERSION_MINOR_SWITCH = "-zfe_version_minor %s";
constexpr const char* VERSION_PATCH_SWITCH = "-zfe_version_patch %s";
constexpr const char* VERSION_MAJOR = "4";
constexpr const char* VERSION_MINOR = "00";
constexpr const char* VERSION_PATCH = "b";
constexpr const char* FIXED_FORM_EXTENSIONS[] = {"f", "for"};
constexpr char FIELD_SEPARATOR[] = {protocol::FIELD_SEPARATOR, '\0'};

bool has_fixed_form_extension(const std::string& source) {
    return std::any_of(std::begin(FIXED_FORM_EXTENSIONS), std::end(FIXED_FORM_EXTENSIONS),
                       [&source](const char* ext) { return extension_is(source, ext); });
}

// Without a -fix choice, fixed form is chosen for the whole run only when every source has a
// fixed-form extension; otherwise -nfix lets the front end follow each file's own extension.
void decide_source_form(RunState& run) {
    if (!opts::fix.given)
        run.derived.set_fixed_form(
            std::all_of(run.sources.begin(), run.sources.end(), has_fixed_form_extension));
    if (auto rendered = run.derived.render_switch(opts::fix))
        run.fe_switches.add(std::move(*rendered));
}

// One source's record: source*object*[listing*][export list*export fragment]. The object is the
// one -o names, else the source's own; the listing the one f= names, else the source's own when
// each source gets one.
std::string describe_source(RunState& run, const std::string& source, bool listing_per_source) {
    const std::string object = opts::o.effective_text().empty()
                                   ? change_extension(source, EXT_OBJ, false)
                                   : run.object_file_name;
    const std::string listing =
        listing_per_source ? change_extension(source, EXT_LST, false) : run.listing_file_name;

    std::string record = concat_strings(source, FIELD_SEPARATOR, object, FIELD_SEPARATOR);
    if (!listing.empty()) record += concat_strings(listing, FIELD_SEPARATOR);
    if (opts::dll.value) {
        std::string export_list = change_extension(source, EXT_EXPORT_LIST, false);
        std::string fragment =
            change_extension(source, export_fragment_extension(run.derived.ml_convention()), false);
        record += concat_strings(export_list, FIELD_SEPARATOR, fragment);
        run.working_files.add(std::move(export_list));
        run.export_fragments.add_copy(fragment);
        run.working_files.add(std::move(fragment));
    }
    run.compiled_objects.add_copy(object);
    run.working_files.add_copy(object);
    if (!listing.empty()) run.working_files.add_copy(listing);
    return record;
}

// The file made, deleted when the run ends.
Outcome<std::string> as_temp_file(RunState& run, Outcome<std::string> made) {
    if (!made.ended()) run.temp_files.add_copy(*made);
    return made;
}

} // namespace

Outcome<> make_front_end_files(RunState& run) {
    run.fe_args.clear();
    decide_source_form(run);
    run.fe_switches.add_copy(EDITION_SWITCH);
    Outcome<std::string> backend_file = as_temp_file(run, write_backend_file(run.be_switches));
    if (backend_file.ended()) return backend_file.end();
    run.backend_file_name = *backend_file;
    run.fe_switches.add(concat_strings(BACKEND_FILE_SWITCH, run.backend_file_name));
    run.fe_switches.add(format_message(VERSION_MAJOR_SWITCH, {VERSION_MAJOR}));
    run.fe_switches.add(format_message(VERSION_MINOR_SWITCH, {VERSION_MINOR}));
    run.fe_switches.add(format_message(VERSION_PATCH_SWITCH, {VERSION_PATCH}));
    run.fe_args.add_all(run.fe_switches);

    Outcome<std::string> report_file = as_temp_file(run, make_temp_file());
    if (report_file.ended()) return report_file.end();
    run.report_file_name = *report_file;
    run.fe_args.add(concat_strings(REPORT_FILE_SWITCH, run.report_file_name));
    return {};
}

void describe_sources(RunState& run) {
    bool listing_per_source =
        run.listing_file_name.empty() && (opts::lst.value || opts::xref.value);
    for (int i = 0; i < run.sources.count(); ++i) {
        std::string record = describe_source(run, run.sources.at(i), listing_per_source);
        run.fe_args.add(i == 0 ? concat_strings(FILENAMES_SWITCH, record) : std::move(record));
    }
}
