#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/globals.hpp"
#include "core/steps.hpp"
#include "host/report.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"

namespace fuzz {
namespace {

// Everything about an option that a switch or a step can change.
struct OptionState {
    Option* option;
    int value, linker_given, arg_count, negatable, word_list, has_suboptions, enabled, abbreviable,
        abbrev_length, selected, given, locked;
    Option* text_owner;
    std::optional<std::string> text_value;

    explicit OptionState(Option& o)
        : option(&o), value(o.value), linker_given(o.linker_given), arg_count(o.arg_count),
          negatable(o.negatable), word_list(o.word_list), has_suboptions(o.has_suboptions),
          enabled(o.enabled), abbreviable(o.abbreviable), abbrev_length(o.abbrev_length),
          selected(o.selected), given(o.given), locked(o.locked), text_owner(o.text_owner),
          text_value(o.text_value) {}

    void restore() const {
        Option& o = *option;
        o.value = value;
        o.linker_given = linker_given;
        o.arg_count = arg_count;
        o.negatable = negatable;
        o.word_list = word_list;
        o.has_suboptions = has_suboptions;
        o.enabled = enabled;
        o.abbreviable = abbreviable;
        o.abbrev_length = abbrev_length;
        o.selected = selected;
        o.given = given;
        o.locked = locked;
        o.text_owner = text_owner;
        o.text_value = text_value;
    }
};

std::vector<OptionState>& start_up_options() {
    static std::vector<OptionState> states;
    return states;
}

// The switch chain holds every option but the four internal holders.
void record_start_up_options() {
    init_options();
    std::vector<OptionState>& states = start_up_options();
    for (Option* option = switch_list; option; option = option->next_switch)
        states.emplace_back(*option);
    for (Option* holder : {&opts::winflag, &opts::opt, &opts::proc, &opts::windowstype})
        states.emplace_back(*holder);
}

std::string& work_dir_name() {
    static std::string name;
    return name;
}

void remove_work_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(work_dir_name(), ignored);
}

void make_work_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovra-fuzz-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "cannot make the work directory");
    work_dir_name() = pattern + "/";
    std::atexit(remove_work_dir);
}

void clear_global_lists() {
    for (VList* list : {&source_specs,      &sources,       &cmdline_objects,
                        &cmdline_libraries, &import_defs,   &rc_scripts,
                        &res_files,         &fe_switches,   &fe_args,
                        &be_switches,       &link_switches, &link_option_switches,
                        &compiled_objects,  &link_objects,  &module_objects,
                        &export_fragments,  &bind_args,     &working_files,
                        &temp_files,        &warnings,      &notes})
        list->clear();
}

void reset_global_scalars() {
    home_dir = work_dir();
    front_end_name = "kovra_1.exe";
    build_stage = STAGE_LINK;
    first_file_name.clear();
    first_file_recorded = false;
    object_wildcard_used = false;
    object_file_name.clear();
    asm_file_name.clear();
    listing_file_name.clear();
    current_module_library.clear();
    inline_intrinsics_ok = true;
    fig_path.clear();
    verbose_mode = false;
    backend_file_name.clear();
    listing_printed = false;
    listing_column = 1;
}

} // namespace

void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    check(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
    make_work_dir();
    setenv("TMP", work_dir().c_str(), 1);
    record_start_up_options();
    reset_driver_state();
}

void reset_driver_state() {
    for (const OptionState& state : start_up_options())
        state.restore();
    init_options();
    clear_global_lists();
    reset_global_scalars();
}

const std::string& work_dir() {
    return work_dir_name();
}

std::string write_work_file(const std::string& name, std::string_view bytes) {
    std::string path = work_dir() + name;
    // A new file each time: rewriting one in place makes some file systems flush it on close.
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "cannot write a work file");
    return path;
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "kovra fuzz check failed: %s\n", what);
    std::abort();
}

ExactText::ExactText(std::string_view bytes) : size_(std::min(bytes.find('\0'), bytes.size())) {
    text_ = std::make_unique<char[]>(size_ + 1);
    std::memcpy(text_.get(), bytes.data(), size_);
    text_[size_] = '\0';
}

} // namespace fuzz
