#pragma once
// The build steps, in the order the main sequence runs them. Each lives in the file named after it.
// A step that can fail gives back an Outcome: what it produced, or the end of the run it calls for
// (its message printed already). The start-up alone ends the run itself.
#include <functional>
#include <optional>
#include <string>

#include "host/outcome.hpp"
#include "host/run_tool.hpp"
#include "options/option.hpp"
#include "support/strbuf.hpp"

// Start-up (main_sequence.cpp, reset_run_state.cpp, home_dir.cpp).
[[noreturn]] void driver_main(int argc, const char* const* argv);
// The state a run starts from: run state, options and hooks. Tests, fuzz targets and benchmarks
// call it before each case.
void reset_run_state();
void find_home_dir(const std::string& program);

// Command text: the FIG file, the command line and response files (response_file.cpp,
// command_text.cpp, file_words.cpp).
bool read_response_file(const std::string& name, StrBuf& text);
void parse_command_text(const char* text);
const char* parse_switch(const char* text);
const char* next_word(const char* text, std::optional<std::string>& word, bool blank_ends_word,
                      bool parentheses_separate);
void show_fig_file();
void file_option_text_set(int); // on_text_set of the file option: the name becomes a source

// Early target checks and the machine model (prepare_target.cpp).
Outcome<> prepare_target();

// Fixed linker switches, stack and memory defaults by target kind (choose_link_switches.cpp).
void choose_link_switches();

// Sources and the output name (expand_sources.cpp, name_target.cpp).
Outcome<> expand_sources();
Outcome<> name_target();

// Switches derived from options (derive_switches.cpp, listing_suboptions.cpp).
Outcome<> derive_switches();
Outcome<> parse_listing_suboptions(Option& listing_option);

// The front end (backend_switches.cpp, front_end_args.cpp, run_front_end.cpp): the back-end
// switches, the files that carry them and the report, the record of each source, and the run.
Outcome<> build_backend_switches();
Outcome<std::string> write_backend_file();
Outcome<> make_front_end_files();
void describe_sources();
Outcome<bool> run_front_end(Executor& executor);

// The compiler-to-driver file (report_file.cpp) and the module libraries it asks for
// (module_library.cpp). A report without its closing line ends the run with
// ExitStatus::NoCompleteReport.
using ModuleLibraryBuilder =
    std::function<Outcome<bool>(const std::string& library, const VList& objects)>;
Outcome<bool> process_report_file(bool single_source, bool front_end_failed,
                                  const ModuleLibraryBuilder& build_module_library);
Outcome<bool> make_module_library(Executor& executor, const std::string& library,
                                  const VList& objects);

// Resources (resources.cpp): the compile step, and the conversion of the resource file into an
// object for the link (its quoted name, or nothing when the converter failed).
Outcome<bool> compile_resources(Executor& executor);
Outcome<std::optional<std::string>> convert_resources(Executor& executor);

// The link (convert_link_options.cpp, link_program.cpp).
void convert_link_options();
Outcome<bool> link_program(Executor& executor, const std::optional<std::string>& resource_object);

// Libraries (libraries.cpp).
Outcome<bool> make_library(Executor& executor);
Outcome<> make_import_library(Executor& executor);

// Binding and running the program (binding.cpp, run_program.cpp).
bool prepare_binding();
Outcome<bool> bind_extender(Executor& executor);
Outcome<bool> run_program(Executor& executor);
