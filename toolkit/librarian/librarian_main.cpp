// The library manager: creates or updates a static library (an ar archive) from its argument file.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"
#include "common/words.hpp"
#include "librarian/library_commands.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "lm";
constexpr const char* AR = "ar";
constexpr const char* EMPTY_ARCHIVE = "!<arch>\n";
constexpr int STATUS_FAILED = 1;

bool copy_file(const std::string& from, const std::string& to) {
    std::optional<std::string> bytes = read_whole_file(from);
    if (!bytes) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << *bytes;
    out.close();
    return static_cast<bool>(out);
}

// Runs ar with the operation on the archive and the files, the files through a response file.
bool run_ar(const std::string& ar, const std::string& operation, const std::string& archive,
            const std::vector<std::string>& files) {
    std::string response = make_temp_file("ar");
    if (response.empty() || !write_file_atomically(response, gnu_response_text(files))) {
        print_error("cannot write a temporary response file");
        if (!response.empty()) std::remove(response.c_str());
        return false;
    }
    int status = run_process({ar, operation, archive, "@" + response});
    std::remove(response.c_str());
    return status == 0;
}

void warn_about_clashes(const std::vector<std::string>& objects) {
    for (std::size_t i = 0; i < objects.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (final_component(objects[i]) == final_component(objects[j]))
                print_warning(objects[i] + " replaces the member " + final_component(objects[j]) +
                              " added from " + objects[j]);
}

int build_library(const LibraryCommands& commands, const std::string& ar) {
    PendingOutput output(commands.library);
    bool existing = file_exists(commands.library);
    bool ok = existing ? copy_file(commands.library, output.temp_name())
                       : write_file_atomically(output.temp_name(), EMPTY_ARCHIVE);
    if (!ok) {
        print_error("cannot prepare " + commands.library);
        return STATUS_FAILED;
    }
    if (!commands.remove.empty() && !run_ar(ar, "d", output.temp_name(), commands.remove))
        return STATUS_FAILED;
    warn_about_clashes(commands.add);
    if (!commands.add.empty() && !run_ar(ar, "rcs", output.temp_name(), commands.add))
        return STATUS_FAILED;
    if (!output.commit()) {
        print_error("cannot write " + commands.library);
        return STATUS_FAILED;
    }
    return 0;
}

int run(int argc, char** argv) {
    set_tool_name(TOOL);
    ExpandedLines expanded = expand_arguments(argc, argv);
    if (!expanded.error.empty()) {
        print_error(expanded.error);
        return STATUS_FAILED;
    }
    LibraryCommands commands = parse_library_lines(expanded.lines);
    if (!commands.error.empty()) {
        print_error(commands.error);
        return STATUS_FAILED;
    }
    std::string ar = find_program(AR);
    if (ar.empty()) {
        print_error("ar (GNU binutils) was not found on PATH; install it to make libraries");
        return STATUS_FAILED;
    }
    return build_library(commands, ar);
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
