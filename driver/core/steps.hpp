#pragma once
// The build steps, in the order the main sequence runs them. Each lives in the file named after it
// and is handed what it uses: the run's state, the executor that runs tools, or less. A step that
// can fail gives back an Outcome: what it produced, or the end of the run it calls for (its
// message printed already). The start-up alone ends the run itself.
#include <functional>
#include <optional>
#include <string>

#include "core/listing_suboptions.hpp"
#include "core/run_state.hpp"
#include "host/outcome.hpp"
#include "host/run_tool.hpp"
#include "options/option.hpp"
#include "support/strbuf.hpp"

// Start-up (main_sequence.cpp, reset_run_state.cpp, home_dir.cpp).
[[noreturn]] void driver_main(int argc, const char* const* argv);
// Everything besides the RunState that a run starts from: the options as built, the reporter and
// the option listing with nothing printed, no files to delete at exit, and the hooks. Tests, fuzz
// targets and benchmarks call it before each case.
void reset_run_state();
// The driver's own directory, where its tools and run-time files live, from the name it was
// started by; ends with a separator.
std::string find_home_dir(const std::string& program);

// Command text: the FIG file, the command line and response files (response_file.cpp,
// command_text.cpp, file_words.cpp). The words go to the options and to the lists of the run.
// read_response_file appends a file's words to the text; false only for a FIG file that is
// nowhere (any other file that cannot be read is fatal).
bool read_response_file(RunState& run, const std::string& name, StrBuf& text);
void parse_command_text(RunState& run, const char* text);
const char* parse_switch(RunState& run, const char* text);
const char* next_word(const char* text, std::optional<std::string>& word, bool blank_ends_word,
                      bool parentheses_separate);
void show_fig_file(const std::string& fig_path);

// Early target checks and the machine model (prepare_target.cpp).
Outcome<> prepare_target(RunState& run);

// Fixed linker switches, stack and memory defaults by target kind (choose_link_switches.cpp).
void choose_link_switches(RunState& run);

// Sources and the output name (expand_sources.cpp, name_target.cpp).
Outcome<VList> expand_sources(const VList& source_specs);
Outcome<> name_target(RunState& run);

// Switches derived from options (derive_switches.cpp, listing_suboptions.cpp): a listing option's
// text is read into the text it passes on and the file an f= names.
Outcome<> derive_switches(RunState& run);
Outcome<ListingSuboptions> parse_listing_suboptions(const std::string& text);

// The front end (backend_switches.cpp, front_end_args.cpp, run_front_end.cpp): the back-end
// switches, the files that carry them and the report, the record of each source, and the run.
Outcome<> build_backend_switches(RunState& run);
Outcome<std::string> write_backend_file(const VList& be_switches);
Outcome<> make_front_end_files(RunState& run);
void describe_sources(RunState& run);
Outcome<bool> run_front_end(const RunState& run, Executor& executor);

// The compiler-to-driver file (report_file.cpp) and the module libraries it asks for
// (module_library.cpp). A report without its closing line ends the run with
// ExitStatus::NoCompleteReport.
using ModuleLibraryBuilder =
    std::function<Outcome<bool>(const std::string& library, const VList& objects)>;
Outcome<bool> process_report_file(RunState& run, bool single_source, bool front_end_failed,
                                  const ModuleLibraryBuilder& build_module_library);
Outcome<bool> make_module_library(Executor& executor, const std::string& library,
                                  const VList& objects);

// Resources (resources.cpp): the compile step, and the conversion of the resource file into an
// object for the link (its quoted name, or nothing when the converter failed).
Outcome<bool> compile_resources(const RunState& run, Executor& executor);
Outcome<std::optional<std::string>> convert_resources(RunState& run, Executor& executor);

// The link (convert_link_options.cpp, link_program.cpp): the linker switches of the options and of
// the defaults the target kind gave, then the response file and the linker.
void convert_link_options(RunState& run);
Outcome<bool> link_program(RunState& run, Executor& executor,
                           const std::optional<std::string>& resource_object);

// Libraries (libraries.cpp).
Outcome<bool> make_library(const RunState& run, Executor& executor);
Outcome<> make_import_library(const RunState& run, Executor& executor);

// Binding and running the program (binding.cpp, run_program.cpp). The binder's arguments for the
// output, or nothing when the program is not bound.
std::optional<VList> binder_arguments(const DerivedOptions& derived);
Outcome<bool> bind_extender(Executor& executor, const VList& arguments);
Outcome<bool> run_program(Executor& executor, const std::string& program_name);
