// Build steps that are not built yet. Each ends the run plainly rather than pretending to have
// run; a step's real file replaces its entry here.
#include "core/steps.hpp"
#include "host/report.hpp"

namespace {
[[noreturn]] void not_built(const char* step) {
    report(SEV_FATAL, "The step %s is not built yet", step);
    driver_exit(4);
}
} // namespace

std::string backend_file_name;

void choose_link_switches() { not_built("choose_link_switches"); }
void build_front_end_args() { not_built("build_front_end_args"); }
void build_backend_switches() { not_built("build_backend_switches"); }
int run_front_end() { not_built("run_front_end"); }
int process_report_file(bool, bool) { not_built("process_report_file"); }
int make_module_library() { not_built("make_module_library"); }
int compile_resources() { not_built("compile_resources"); }
std::string convert_resources() { not_built("convert_resources"); }
int link_program() { not_built("link_program"); }
void convert_link_options() { not_built("convert_link_options"); }
int make_library() { not_built("make_library"); }
void make_import_library() { not_built("make_import_library"); }
int prepare_binding() { not_built("prepare_binding"); }
int bind_extender() { not_built("bind_extender"); }
int run_program() { not_built("run_program"); }
