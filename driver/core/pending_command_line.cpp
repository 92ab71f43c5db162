// Steps of the command-line work that are not built yet. Each ends the run plainly rather than
// pretending to have run; a step's real file replaces its entry here.
#include "core/steps.hpp"
#include "host/report.hpp"

namespace {
[[noreturn]] void not_built(const char* step) {
    report(SEV_FATAL, "The step %s is not built yet", step);
    driver_exit(4);
}
} // namespace

int read_response_file(const std::string&, StrBuf&) { not_built("read_response_file"); }
void parse_command_text(const char*) { not_built("parse_command_text"); }
const char* parse_switch(const char*) { not_built("parse_switch"); }
const char* next_word(const char*, std::optional<std::string>&, bool, bool) { not_built("next_word"); }
void show_fig_file() { not_built("show_fig_file"); }
void file_option_text_set(int) { not_built("file_option_text_set"); }
void prepare_target() { not_built("prepare_target"); }
void expand_sources() { not_built("expand_sources"); }
void name_target() { not_built("name_target"); }
void derive_switches() { not_built("derive_switches"); }
void parse_listing_suboptions(Option&) { not_built("parse_listing_suboptions"); }
