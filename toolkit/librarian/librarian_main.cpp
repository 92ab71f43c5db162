// The library manager: creates or updates a static library (an ar archive, with the target's ar)
// from its argument file.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "common/binary_format.hpp"
#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/no_effect_notice.hpp"
#include "common/process.hpp"
#include "common/target.hpp"
#include "common/text_file.hpp"
#include "common/tool_main.hpp"
#include "common/words.hpp"
#include "librarian/archive.hpp"
#include "librarian/library_commands.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "lm";
constexpr const char* EMPTY_ARCHIVE = "!<arch>\n";
constexpr int STATUS_FAILED = 1;

// Runs ar with the operation on the archive and the files, the files through a response file.
bool run_ar(const std::string& ar, const std::string& operation, const std::string& archive,
            const std::vector<std::string>& files) {
    TemporaryFile response("ar", gnu_response_text(files));
    if (!response.error().empty()) {
        print_error("cannot write a temporary response file " + response.error());
        return false;
    }
    return run_process({ar, operation, archive, "@" + response.name()}) == 0;
}

// ar keeps two files of one name given in one run as two members of that name, and a later run
// replaces them in that order: say so, as a file's member can then be replaced by another's.
void warn_about_clashes(const std::vector<std::string>& objects) {
    std::unordered_map<std::string, std::string> first_of_name;
    for (const std::string& object : objects) {
        std::string name = final_component(object);
        auto [first, inserted] = first_of_name.try_emplace(name, object);
        if (!inserted)
            print_warning(object + " and " + first->second + " are both kept as members named " +
                          name + "; a later update naming " + name + " replaces the first of them");
    }
}

// True when the update would leave the library exactly as it is, so that it need not be written
// again: nothing to remove, and every file equals the member it would replace. A library without
// a symbol index keeps being rebuilt, as ar's `s` would add one. No remembered digest stands in
// for reading the files: the objects of a build are written just before the library is made, too
// recently for their status to show every later change.
bool update_changes_nothing(const LibraryCommands& commands) {
    if (!commands.remove.empty() || commands.add.empty()) return false;
    ArchiveFile library(commands.library);
    if (!library.archive()) return false;
    if (!library.archive()->has_symbol_index) {
        std::string head;
        for (const ArchiveMember& member : library.archive()->members)
            if (!library.member_bytes(member, head, BINARY_HEAD_BYTES) ||
                made_for_bytes(head).has_value())
                return false;
    }
    return adding_changes_nothing(library, commands.add);
}

// A library holds objects of one target: one made for another is refused by name.
bool suit_target(const LibraryCommands& commands) {
    bool suits = true;
    auto check = [&suits](const std::string& file) {
        std::string mismatch = target_mismatch(file, target());
        if (mismatch.empty()) return;
        print_error(mismatch);
        suits = false;
    };
    if (file_exists(commands.library)) check(commands.library);
    for (const std::string& file : commands.add)
        check(file);
    return suits;
}

int build_library(const LibraryCommands& commands, const std::string& ar) {
    bool exists = file_exists(commands.library);
    warn_about_clashes(commands.add);
    // Left as it is, but dated now, as make and other build tools expect of an output just made.
    if (exists && update_changes_nothing(commands) &&
        utimensat(AT_FDCWD, commands.library.c_str(), nullptr, 0) == 0)
        return 0;
    std::optional<std::string> old_library =
        exists ? read_whole_file(commands.library) : EMPTY_ARCHIVE;
    if (!old_library) {
        print_error("cannot read " + commands.library);
        return STATUS_FAILED;
    }
    PendingOutput output(commands.library);
    WriteResult prepared =
        output.error().empty() ? output.write(*old_library) : WriteResult{output.error()};
    if (!prepared) {
        print_error("cannot write " + commands.library + ": " + prepared.error);
        return STATUS_FAILED;
    }
    if (!commands.remove.empty() && !run_ar(ar, "d", output.temp_name(), commands.remove))
        return STATUS_FAILED;
    if (!commands.add.empty() && !run_ar(ar, "rcs", output.temp_name(), commands.add))
        return STATUS_FAILED;
    if (WriteResult committed = output.commit(); !committed) {
        print_error("cannot write " + commands.library + ": " + committed.error);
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
        return expanded.untrusted ? STATUS_UNTRUSTED_FILE : STATUS_FAILED;
    }
    LibraryCommands commands = parse_library_lines(expanded.lines);
    if (!commands.error.empty()) {
        print_error(commands.error);
        return STATUS_FAILED;
    }
    // An ar archive has no pages; the driver writes the size only when the user gave -pagesize.
    if (!commands.page_size.empty()) print_no_effect_notice({"-pagesize"});
    if (!target_is_usable() || !suit_target(commands)) return STATUS_FAILED;
    std::string ar = find_required_program(AR, "make libraries");
    if (ar.empty()) return STATUS_FAILED;
    return build_library(commands, ar);
}
