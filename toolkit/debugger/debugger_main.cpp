// The debugger: "mdb.exe program [arguments]" runs the program under gdb.
#include <unistd.h>

#include <string>
#include <vector>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "mdb";
constexpr int STATUS_FAILED = 1;

} // namespace

// The debugger becomes gdb, which handles interrupts itself: unlike the other tools it starts in
// a main of its own.
int main(int argc, char** argv) {
    set_tool_name(TOOL);
    if (argc < 2) {
        print_error("usage: mdb.exe program [arguments]");
        return STATUS_FAILED;
    }
    std::string gdb = find_required_program(GDB, "debug");
    if (gdb.empty()) return STATUS_FAILED;
    std::vector<std::string> words{gdb, "--args", file_argument(argv[1])};
    for (int i = 2; i < argc; ++i)
        words.push_back(argv[i]);
    std::vector<char*> args;
    for (std::string& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    execv(gdb.c_str(), args.data());
    print_error("cannot start " + gdb);
    return STATUS_FAILED;
}
