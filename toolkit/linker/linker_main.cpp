// The linker: reads its response file and links the objects, the resource object and the user's
// libraries with gfortran into the program or shared object the "-exe" or "-dll" switch names.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/file_names.hpp"
#include "common/import_library.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"
#include "common/tool_main.hpp"
#include "common/words.hpp"
#include "linker/link_request.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "386link";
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

// A library named by -lib: as named, then along -libpath, then beside the linker. "" when absent.
std::string find_library(const std::string& name, const LinkRequest& request) {
    std::vector<std::string> candidates{name};
    if (!name.starts_with('/')) {
        for (const std::string& dir : request.library_dirs)
            candidates.push_back(join_path(dir, name));
        std::string own = own_directory();
        if (!own.empty()) candidates.push_back(join_path(own, name));
    }
    for (const std::string& candidate : candidates)
        if (file_exists(candidate)) return candidate;
    return std::string();
}

struct LinkInputs {
    std::vector<std::string> arguments; // objects, libraries and shared objects for gfortran
    std::vector<std::string> run_paths; // where the program finds the shared objects it uses
    bool ok = true;
};

void add_run_path(LinkInputs& inputs, const std::string& shared_object) {
    std::string dir = directory_part(absolute_path(shared_object));
    if (!dir.empty() &&
        std::find(inputs.run_paths.begin(), inputs.run_paths.end(), dir) == inputs.run_paths.end())
        inputs.run_paths.push_back(dir);
}

LinkInputs collect_inputs(const LinkRequest& request) {
    LinkInputs inputs;
    for (const std::string& object : request.objects)
        inputs.arguments.push_back(object);
    // Like the Windows linker, every library is searched again until nothing more resolves.
    inputs.arguments.push_back("-Wl,--start-group");
    for (const std::string& library : request.libraries) {
        std::string found = find_library(library, request);
        if (found.empty()) {
            if (is_runtime_library(library)) continue;
            print_error("cannot find library " + library);
            inputs.ok = false;
            continue;
        }
        inputs.arguments.push_back(found);
        if (std::optional<std::string> so = imported_shared_object(found))
            add_run_path(inputs, *so);
    }
    inputs.arguments.push_back("-Wl,--end-group");
    for (const std::string& shared : request.shared_objects) {
        if (!file_exists(shared)) {
            print_error("cannot find shared object " + shared);
            inputs.ok = false;
            continue;
        }
        inputs.arguments.push_back(shared);
        add_run_path(inputs, shared);
    }
    return inputs;
}

int link(const LinkRequest& request, const std::string& gfortran) {
    LinkInputs inputs = collect_inputs(request);
    if (!inputs.ok) return STATUS_FAILED;
    for (const std::string& file : {request.output, request.map_file}) {
        if (parent_directory_exists(file)) continue;
        print_error("cannot write " + file + ": its directory does not exist");
        return STATUS_FAILED;
    }

    PendingOutput output(request.output);
    if (!output.error().empty()) {
        print_error("cannot write " + request.output + ": " + output.error());
        return STATUS_FAILED;
    }
    std::optional<PendingOutput> map;
    std::vector<std::string> arguments{"-o", output.temp_name()};
    if (request.shared) {
        arguments.push_back("-shared");
        arguments.push_back("-Wl,-soname," + final_component(request.output));
    }
    // A program finds its DLLs beside itself, as on Windows, and where they were linked from.
    arguments.push_back("-Wl,-rpath,$ORIGIN");
    for (const std::string& dir : inputs.run_paths)
        arguments.push_back("-Wl,-rpath," + dir);
    if (request.map_wanted) {
        map.emplace(request.map_file.empty() ? replace_extension(request.output, "map")
                                             : request.map_file);
        if (!map->error().empty()) {
            print_error("cannot write map file " + map->target() + ": " + map->error());
            return STATUS_FAILED;
        }
        arguments.push_back("-Wl,-Map=" + map->temp_name());
    }
    arguments.insert(arguments.end(), inputs.arguments.begin(), inputs.arguments.end());

    // Every argument travels in a response file, so no list is too long for a command line.
    TemporaryFile response("link", gnu_response_text(arguments));
    if (!response.error().empty()) {
        print_error("cannot write a temporary response file " + response.error());
        return STATUS_FAILED;
    }
    int status = run_process({gfortran, "@" + response.name()});
    if (status != 0) {
        if (status < 0) print_error("cannot start " + gfortran);
        return STATUS_FAILED;
    }
    if (WriteResult committed = output.commit(); !committed) {
        print_error("cannot write " + request.output + ": " + committed.error);
        return STATUS_FAILED;
    }
    if (WriteResult committed = map ? map->commit() : WriteResult{}; !committed) {
        print_error("cannot write map file " + map->target() + ": " + committed.error);
        return STATUS_FAILED;
    }
    return 0;
}

} // namespace

int toolkit::run_tool(int argc, char** argv) {
    set_tool_name(TOOL);
    ExpandedLines expanded = expand_arguments(argc, argv);
    if (!expanded.error.empty()) {
        print_error(expanded.error);
        return STATUS_FAILED;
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
    std::string gfortran = find_required_program(GFORTRAN, "link");
    if (gfortran.empty()) return STATUS_FAILED;
    return link(request, gfortran);
}
