#pragma once
// The build steps, in the order the main sequence runs them. Each lives in the file named after it.
// A step that runs a tool returns whether it succeeded.
#include <optional>
#include <string>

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
void prepare_target();

// Fixed linker switches, stack and memory defaults by target kind (choose_link_switches.cpp).
void choose_link_switches();

// Sources and the output name (expand_sources.cpp, name_target.cpp).
void expand_sources();
void name_target();

// Switches derived from options (derive_switches.cpp, listing_suboptions.cpp).
void derive_switches();
void parse_listing_suboptions(Option& listing_option);

// The front end (front_end_args.cpp, backend_switches.cpp, run_front_end.cpp).
void build_front_end_args();
// The back-end switches are built first; build_front_end_args writes them into a new temporary
// file when it names that file for the front end.
void build_backend_switches();
std::string write_backend_file();
ToolResult run_front_end(Executor& executor);

// The compiler-to-driver file and module libraries (report_file.cpp, module_library.cpp). A report
// without its closing line ends the run with ExitStatus::NoCompleteReport.
bool process_report_file(Executor& executor, bool single_source, bool front_end_failed);
bool make_module_library(Executor& executor);

// Resources (resources.cpp): the compile step, and the conversion the link step runs; the
// conversion returns the quoted object name, or ends the run with
// ExitStatus::ResourceConversionFailed.
bool compile_resources(Executor& executor);
std::string convert_resources(Executor& executor);

// The link (link_program.cpp, convert_link_options.cpp).
bool link_program(Executor& executor);
void convert_link_options();

// Libraries (libraries.cpp).
bool make_library(Executor& executor);
void make_import_library(Executor& executor);

// Binding and running the program (binding.cpp, run_program.cpp).
bool prepare_binding();
bool bind_extender(Executor& executor);
bool run_program(Executor& executor);
