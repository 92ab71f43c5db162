// The linker: reads its response file and links the objects, the resource object and the user's
// libraries with gfortran into the program or shared object the "-exe" or "-dll" switch names, or
// for a Windows target (common/target.hpp) with the cross gfortran into a Windows program or DLL.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/cache_settings.hpp"
#include "common/binary_format.hpp"
#include "common/command_echo.hpp"
#include "common/file_names.hpp"
#include "common/import_library.hpp"
#include "common/messages.hpp"
#include "common/no_effect_notice.hpp"
#include "common/process.hpp"
#include "common/target.hpp"
#include "common/text_file.hpp"
#include "common/tool_main.hpp"
#include "common/words.hpp"
#include "common/worker_pool.hpp"
#include "linker/library_search.hpp"
#include "linker/link_cache.hpp"
#include "linker/link_request.hpp"
#include "linker/map_file.hpp"
#include "linker/program_runtime.hpp"
#include "linker/switches_without_effect.hpp"
#include "linker/windows_link.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "386link";
constexpr const char* LD = "ld";
constexpr const char* NM = "nm";
constexpr const char* DEFINITION_EXTENSION = ".def";
constexpr int STATUS_FAILED = 1;

// The run-time libraries the driver names; gfortran's own run-time library takes their place.
constexpr const char* RUNTIME_LIBRARIES[] = {
    "kovra.lib",  "dosx.lib",     "zisk.lib",     "import1.lib", "import2.lib", "import3.lib",
    "kovraw.lib", "kovrawio.lib", "zf90wiod.lib", "ziskw.lib",   "winter.lib",
};

bool is_runtime_library(const std::string& name) {
    std::string base = lower_ascii(final_component(name));
    return std::find(std::begin(RUNTIME_LIBRARIES), std::end(RUNTIME_LIBRARIES), base) !=
           std::end(RUNTIME_LIBRARIES);
}

std::string own_directory() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::string();
    return directory_part(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

// Where -lib names are looked for; the system's library directories are asked for once, when a
// name is not found along -libpath.
LibraryPlaces library_places(const LinkRequest& request, const std::string& gfortran) {
    auto system_dirs = std::make_shared<std::optional<std::vector<std::string>>>();
    return {request.library_dirs, own_directory(), [system_dirs, gfortran]() {
                if (!*system_dirs)
                    *system_dirs = system_library_dirs(gfortran, find_target_program(LD));
                return **system_dirs;
            }};
}

struct LinkInputs {
    std::vector<std::string> arguments; // objects, libraries and shared objects for gfortran
    std::vector<std::string> run_paths; // where the program finds the shared objects it uses
    std::vector<std::string> kits;      // the switches of GUI kits whose libraries are absent
    bool uses_dlls = false;             // Windows: it is linked against DLLs of the user's
    bool ok = true;
};

// A file made for another target is refused by name, never handed to ld.
bool suits_target(const std::string& file, LinkInputs& inputs) {
    std::string mismatch = target_mismatch(file, target());
    if (mismatch.empty()) return true;
    print_error(mismatch);
    inputs.ok = false;
    return false;
}

void add_run_path(LinkInputs& inputs, const std::string& shared_object) {
    std::string dir = directory_part(absolute_path(shared_object));
    if (!dir.empty() &&
        std::find(inputs.run_paths.begin(), inputs.run_paths.end(), dir) == inputs.run_paths.end())
        inputs.run_paths.push_back(dir);
}

// A DLL named by an import library (or, when import_library is "", by an -implib line): linked
// where it is found, beside the import library or along -libpath, and found there at run time.
void add_shared_object(LinkInputs& inputs, const std::string& dll,
                       const std::string& import_library, const LinkRequest& request) {
    std::string beside = directory_part(import_library.empty() ? dll : import_library);
    SearchResult search = find_shared_object(dll, beside, request.library_dirs);
    if (search.found.empty()) {
        std::string whose =
            import_library.empty() ? "" : ", the DLL of import library " + import_library;
        print_error("cannot find " + dll + whose + ": looked in " +
                    list_of_places(search.looked_in));
        inputs.ok = false;
        return;
    }
    if (!suits_target(search.found, inputs)) return;
    inputs.arguments.push_back(search.found);
    if (target().windows())
        inputs.uses_dlls = true;
    else
        add_run_path(inputs, search.found);
}

// For Windows: whether a library is the import library of a DLL of the user's, found as the
// DLLs of -implib lines are; the system's DLLs are found in none of those places.
bool imports_users_dll(const std::string& library, const LinkRequest& request) {
    std::string dlltool = find_target_program(DLLTOOL.name);
    if (dlltool.empty()) return false;
    ProcessResult identified = run_process_capturing({dlltool, "--identify", library});
    std::string dll = trim(identified.output);
    if (identified.status != 0 || dll.empty() || dll.find('\n') != std::string::npos) return false;
    return !find_shared_object(dll, directory_part(library), request.library_dirs).found.empty();
}

LinkInputs collect_inputs(const LinkRequest& request, const std::string& gfortran,
                          WorkerPool& workers) {
    LinkInputs inputs;
    LibraryPlaces places = library_places(request, gfortran);
    std::string own_dir = own_directory();
    // Every object's first bytes are read on every processor; what is wrong is said in order.
    const Target& chosen = target();
    std::vector<std::optional<std::string>> mismatches(request.objects.size());
    workers.for_each_index(request.objects.size(), [&](std::size_t i) {
        const std::string& object = request.objects[i];
        if (!chosen.windows() || !is_driver_runtime_object(object, own_dir))
            mismatches[i] = target_mismatch(object, chosen);
    });
    for (std::size_t i = 0; i < mismatches.size(); ++i) {
        if (!mismatches[i]) continue;
        if (mismatches[i]->empty()) {
            inputs.arguments.push_back(request.objects[i]);
        } else {
            print_error(*mismatches[i]);
            inputs.ok = false;
        }
    }
    // Like the Windows linker, every library is searched again until nothing more resolves.
    inputs.arguments.push_back("-Wl,--start-group");
    for (const std::string& library : request.libraries) {
        LibrarySearch search = find_library(library, places);
        const std::string& found = search.found;
        if (found.empty()) {
            if (is_runtime_library(library)) {
                std::string kit = kit_switch(library);
                if (!kit.empty() &&
                    std::find(inputs.kits.begin(), inputs.kits.end(), kit) == inputs.kits.end())
                    inputs.kits.push_back(kit);
                continue;
            }
            print_error("cannot find library " + library + ": " + search.looked_for);
            inputs.ok = false;
            continue;
        }
        if (!suits_target(found, inputs)) continue;
        if (std::optional<std::string> dll = imported_shared_object(found)) {
            add_shared_object(inputs, *dll, found, request);
            continue;
        }
        if (target().windows() && imports_users_dll(found, request)) inputs.uses_dlls = true;
        inputs.arguments.push_back(found);
    }
    inputs.arguments.push_back("-Wl,--end-group");
    for (const std::string& shared : request.shared_objects)
        add_shared_object(inputs, shared, "", request);
    return inputs;
}

// A program gets the toolkit's run-time object and its stack size; a DLL neither. A Windows
// program gets its stack as the PE stack reserve, and gfortran's run time does the rest.
bool add_program_runtime(const LinkRequest& request, std::vector<std::string>& arguments) {
    if (request.shared) return true;
    unsigned long long stack_bytes = 0;
    if (!request.stack.empty()) {
        std::optional<unsigned long long> parsed = parse_stack_size(request.stack);
        if (!parsed) {
            print_error("-stack " + request.stack +
                        ": not a stack size (bytes in decimal, or hexadecimal ending in h)");
            return false;
        }
        stack_bytes = *parsed;
    }
    if (target().windows()) {
        if (stack_bytes > 0) arguments.push_back("-Wl,--stack," + std::to_string(stack_bytes));
        return true;
    }
    std::string runtime = join_path(own_directory(), PROGRAM_RUNTIME_OBJECT);
    if (!file_exists(runtime)) {
        print_error("cannot find the run-time object " + runtime + "; reinstall the toolkit");
        return false;
    }
    std::vector<std::string> more = program_runtime_arguments(runtime, stack_bytes);
    arguments.insert(arguments.end(), more.begin(), more.end());
    return true;
}

// The map file's name, "" when no map is written.
std::string map_name(const LinkRequest& request) {
    if (!request.map_wanted) return std::string();
    return request.map_file.empty() ? replace_extension(request.output, "map") : request.map_file;
}

// How the map lists public symbols; with problems, each a switch's text that means nothing.
MapLayout map_layout_of(const LinkRequest& request, std::vector<std::string>& problems) {
    return map_layout(request.publist, request.map_names, request.map_width, problems);
}

void warn_of_map_layout(const LinkRequest& request) {
    if (!request.map_wanted) return;
    std::vector<std::string> problems;
    map_layout_of(request, problems);
    for (const std::string& problem : problems)
        print_warning("ignoring " + problem);
}

struct FinishedMap {
    std::string text;
    bool complete = true; // false when the public symbols it should list could not be listed
};

// The map the user asked for: ld's, naming the output rather than its temporary name, with the
// public-symbol lists of -publist. Nothing when ld's map cannot be read.
std::optional<FinishedMap> finished_map_text(const PendingOutput& ld_map,
                                             const std::string& temporary_output,
                                             const LinkRequest& request) {
    std::optional<std::string> text = read_whole_file(ld_map.temp_name());
    if (!text) return std::nullopt;
    std::vector<std::string> problems;
    MapLayout layout = map_layout_of(request, problems);
    FinishedMap map;
    std::vector<PublicSymbol> symbols;
    if (layout.by_name || layout.by_value) {
        if (auto listed = public_symbols(find_target_program(NM), temporary_output)) {
            symbols = std::move(*listed);
        } else {
            print_warning("the map lists no public symbols: nm (GNU binutils) could not list them");
            map.complete = false;
        }
    }
    map.text = finished_map(std::move(*text), temporary_output, request.output, std::move(symbols),
                            layout);
    return map;
}

// Replaces ld's map by the finished one, itself written under a temporary name until commit.
std::optional<FinishedMap> finish_map(PendingOutput& ld_map, const std::string& temporary_output,
                                      const LinkRequest& request,
                                      std::optional<PendingOutput>& finished) {
    std::optional<FinishedMap> map = finished_map_text(ld_map, temporary_output, request);
    if (!map) {
        print_error("cannot read the map file ld wrote, " + ld_map.temp_name());
        return std::nullopt;
    }
    finished.emplace(ld_map.target());
    WriteResult written =
        finished->error().empty() ? finished->write(map->text) : WriteResult{finished->error()};
    ld_map.discard();
    if (!written) {
        print_error("cannot write map file " + ld_map.target() + ": " + written.error);
        return std::nullopt;
    }
    return map;
}

void add_linux_arguments(const LinkRequest& request, const LinkInputs& inputs,
                         std::vector<std::string>& arguments) {
    if (request.shared) {
        arguments.push_back("-shared");
        arguments.push_back("-Wl,-soname," + final_component(request.output));
    }
    // The driver's -staticlink start-up files ask for this (runtime/msvc): the program needs no
    // libgfortran.so at run time.
    if (request.static_runtime && !request.shared) {
        arguments.push_back("-static-libgfortran");
        arguments.push_back("-static-libgcc");
    }
    // A program finds its DLLs beside itself, as on Windows, and where they were linked from.
    arguments.push_back("-Wl,-rpath,$ORIGIN");
    for (const std::string& dir : inputs.run_paths)
        arguments.push_back("-Wl,-rpath," + dir);
}

// A DLL, and a program that uses DLLs of the user's, share one Fortran run time (units opened in
// one are seen by the other): gfortran's DLLs. A program without them has its own, linked in.
bool shares_runtime(const LinkRequest& request, const LinkInputs& inputs) {
    return request.shared || inputs.uses_dlls;
}

// A Windows DLL's module-definition file: its final name (ld would record the temporary name
// it writes) and its exports. "" for anything else.
std::string definition_text(const LinkRequest& request) {
    if (!target().windows() || !request.shared) return std::string();
    return dll_definition_text(final_component(request.output), request.exports);
}

// A Windows program's subsystem and run time; a DLL's definition file.
void add_windows_arguments(const LinkRequest& request, const LinkInputs& inputs,
                           const std::string& definition_file,
                           std::vector<std::string>& arguments) {
    if (request.shared) {
        arguments.push_back("-shared");
        arguments.push_back(definition_file);
        // Objects of no export list (named on the command line): everything is exported.
        if (request.exports.empty()) arguments.push_back("-Wl,--export-all-symbols");
    } else {
        arguments.push_back(request.subsystem == "windows" ? "-mwindows" : "-mconsole");
    }
    if (!shares_runtime(request, inputs)) arguments.push_back("-static");
}

// The names a link writes and reads: the outputs' final names for the cache's key, their
// temporary names for the link itself.
struct LinkNames {
    std::string output;
    std::string map;        // "" when no map is written
    std::string definition; // a DLL's module-definition file, "" when none
};

std::vector<std::string> gfortran_arguments(const LinkRequest& request, const LinkInputs& inputs,
                                            const std::vector<std::string>& runtime_arguments,
                                            const LinkNames& names) {
    std::vector<std::string> arguments{"-o", names.output};
    if (target().windows())
        add_windows_arguments(request, inputs, names.definition, arguments);
    else
        add_linux_arguments(request, inputs, arguments);
    if (request.warn_common) arguments.push_back("-Wl,--warn-common");
    if (!names.map.empty()) arguments.push_back("-Wl,-Map=" + names.map);
    arguments.insert(arguments.end(), runtime_arguments.begin(), runtime_arguments.end());
    arguments.insert(arguments.end(), inputs.arguments.begin(), inputs.arguments.end());
    return arguments;
}

// The link as the cache knows it: everything in it under its final name.
LinkDescription describe_link(const LinkRequest& request, const LinkInputs& inputs,
                              const std::vector<std::string>& runtime_arguments) {
    LinkDescription link;
    link.output = request.output;
    link.map_file = map_name(request);
    link.definition = definition_text(request);
    link.arguments = gfortran_arguments(
        request, inputs, runtime_arguments,
        {link.output, link.map_file, link.definition.empty() ? "" : "(module-definition file)"});
    for (const auto* list : {&runtime_arguments, &inputs.arguments})
        for (const std::string& argument : *list)
            if (!argument.starts_with('-')) link.input_files.push_back(argument);
    std::vector<std::string> problems;
    MapLayout layout = map_layout_of(request, problems);
    link.map_lists_symbols = request.map_wanted && (layout.by_name || layout.by_value);
    return link;
}

// The run-time DLLs of the cross compiler that the output needs, copied beside it.
bool copy_compiler_dlls(const std::string& output, const std::string& gfortran) {
    std::string objdump = find_required_program(OBJDUMP, "find the DLLs a program needs");
    if (objdump.empty()) return false;
    return copy_runtime_dlls(output, objdump,
                             system_library_dirs(gfortran, find_target_program(LD)));
}

// The cache's settings, their own warnings said first.
CacheSettings announced_cache_settings() {
    CacheSettings settings = cache_settings(std::getenv);
    for (const std::string& warning : settings.warnings)
        print_warning(warning);
    return settings;
}

struct GfortranRun {
    int status = -1;
    std::string messages;  // what gfortran and ld said, shown as they said it
    std::string ld_report; // ld's report of the files it looked for, when asked for
};

// Runs gfortran with the arguments, which travel in a response file so that no list is too long
// for a command line, and shows its messages; nothing, after an error, when the response file
// cannot be written. With report_files, ld's report on standard output is kept apart.
std::optional<GfortranRun> run_gfortran(const std::string& gfortran,
                                        const std::vector<std::string>& arguments,
                                        bool report_files) {
    TemporaryFile response("link", gnu_response_text(arguments));
    if (!response.error().empty()) {
        print_error("cannot write a temporary response file " + response.error());
        return std::nullopt;
    }
    std::vector<std::string> command{gfortran, "@" + response.name()};
    ProcessResult result =
        report_files ? run_process_errors_apart(command) : run_process_capturing(command);
    GfortranRun run{result.status,
                    report_files ? std::move(result.errors) : std::move(result.output),
                    report_files ? std::move(result.output) : std::string()};
    std::fwrite(run.messages.data(), 1, run.messages.size(), stderr);
    std::fflush(stderr);
    if (run.status < 0) print_error("cannot start " + gfortran);
    return run;
}

// Runs the link itself, stores its result when it succeeds and the cache is on and has a key.
int run_link(const LinkRequest& request, const LinkInputs& inputs,
             const std::vector<std::string>& runtime_arguments, const LinkDescription& link,
             LinkCache& cache, const std::string& key, const std::string& gfortran) {
    PendingOutput output(request.output);
    if (!output.error().empty()) {
        print_error("cannot write " + request.output + ": " + output.error());
        return STATUS_FAILED;
    }
    std::optional<PendingOutput> map;
    if (!link.map_file.empty()) {
        map.emplace(link.map_file);
        if (!map->error().empty()) {
            print_error("cannot write map file " + map->target() + ": " + map->error());
            return STATUS_FAILED;
        }
    }
    std::optional<TemporaryFile> definition;
    if (!link.definition.empty()) {
        definition.emplace("def", link.definition, DEFINITION_EXTENSION);
        if (!definition->error().empty()) {
            print_error("cannot write a temporary module-definition file " + definition->error());
            return STATUS_FAILED;
        }
    }
    std::vector<std::string> arguments = gfortran_arguments(
        request, inputs, runtime_arguments,
        {output.temp_name(), map ? map->temp_name() : "", definition ? definition->name() : ""});
    // A link that is to be stored has ld say which files it found by itself.
    bool storing = cache.storing() && !key.empty();
    if (storing) arguments.push_back(LD_REPORTS_FILES);
    timespec started{};
    clock_gettime(CLOCK_REALTIME, &started);
    std::optional<GfortranRun> linked = run_gfortran(gfortran, arguments, storing);
    if (!linked || linked->status != 0) return STATUS_FAILED;
    std::optional<PendingOutput> finished_map;
    std::optional<FinishedMap> finished;
    if (map) {
        finished = finish_map(*map, output.temp_name(), request, finished_map);
        if (!finished) return STATUS_FAILED;
    }
    std::optional<std::string> bytes;
    if (storing && (!finished || finished->complete)) bytes = read_whole_file(output.temp_name());
    if (WriteResult committed = output.commit(); !committed) {
        print_error("cannot write " + request.output + ": " + committed.error);
        return STATUS_FAILED;
    }
    if (WriteResult committed = finished_map ? finished_map->commit() : WriteResult{}; !committed) {
        print_error("cannot write map file " + finished_map->target() + ": " + committed.error);
        return STATUS_FAILED;
    }
    if (bytes) {
        LinkResult result{std::move(linked->messages), std::move(*bytes), std::nullopt, {}};
        if (finished) result.map = std::move(finished->text);
        std::vector<std::string> temporaries;
        if (definition) temporaries.push_back(definition->name());
        cache.store(key, link, std::move(result), linked->ld_report, temporaries, started);
    }
    return 0;
}

int link(const LinkRequest& request, const std::vector<std::string>& request_lines,
         const std::string& gfortran) {
    WorkerPool workers(processor_count());
    LinkInputs inputs = collect_inputs(request, gfortran, workers);
    std::vector<std::string> without_effect = linker_switches_without_effect(request);
    without_effect.insert(without_effect.end(), inputs.kits.begin(), inputs.kits.end());
    print_no_effect_notice(without_effect);
    if (!inputs.ok) return STATUS_FAILED;
    std::vector<std::string> runtime_arguments;
    if (!add_program_runtime(request, runtime_arguments)) return STATUS_FAILED;
    for (const std::string& file : {request.output, request.map_file}) {
        if (parent_directory_exists(file)) continue;
        print_error("cannot write " + file + ": its directory does not exist");
        return STATUS_FAILED;
    }
    warn_of_map_layout(request);

    LinkDescription link = describe_link(request, inputs, runtime_arguments);
    link.request_lines = request_lines;
    LinkCache cache(announced_cache_settings(), gfortran, &workers);
    LinkCache::Probe probe = cache.probe(link);
    if (command_echo_on()) {
        std::printf("%s: %s\n", tool_name().c_str(), probe.verdict.c_str());
        std::fflush(stdout);
    }
    if (!probe.hit || !cache.restore(*probe.hit, link)) {
        int status = run_link(request, inputs, runtime_arguments, link, cache, probe.key, gfortran);
        if (status != 0) return status;
    }
    // Outside the cache: the DLLs beside the output are checked on every link.
    if (target().windows() && shares_runtime(request, inputs) &&
        !copy_compiler_dlls(request.output, gfortran))
        return STATUS_FAILED;
    return 0;
}

} // namespace

int toolkit::run_tool(int argc, char** argv) {
    set_tool_name(TOOL);
    ExpandedLines expanded = expand_arguments(argc, argv);
    if (!expanded.error.empty()) {
        print_error(expanded.error);
        return expanded.untrusted ? STATUS_UNTRUSTED_FILE : STATUS_FAILED;
    }
    LinkRequest request = parse_link_lines(expanded.lines);
    for (const std::string& line : request.unknown)
        print_warning("ignoring unknown switch " + line);
    if (request.output.empty()) {
        print_error("no output named: give -exe or -dll");
        return STATUS_FAILED;
    }
    if (request.objects.empty()) {
        print_error("no object files to link");
        return STATUS_FAILED;
    }
    if (!target_is_usable()) return STATUS_FAILED;
    std::string gfortran = find_required_program(GFORTRAN, "link");
    if (gfortran.empty()) return STATUS_FAILED;
    return link(request, expanded.lines, gfortran);
}
