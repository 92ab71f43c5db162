// The debugger: "mdb.exe program [arguments]" runs the program under gdb; a Windows program it
// names is refused with the reason.
#include <unistd.h>

#include <string>
#include <vector>

#include "common/binary_format.hpp"
#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/target.hpp"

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
    std::string program = file_argument(argv[1]);
    if (is_windows_image(program)) {
        const Target& made_for_target = target_of(made_for(program).value_or(TargetKind::win32));
        print_error(program + " is a Windows program: gdb cannot debug it here; debug it on " +
                    "Windows" + (made_for_target.runs_here() ? ", or run it with wine64" : ""));
        return STATUS_FAILED;
    }
    std::string gdb = find_required_program(GDB, "debug");
    if (gdb.empty()) return STATUS_FAILED;
    std::vector<std::string> words{gdb, "--args", program};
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
