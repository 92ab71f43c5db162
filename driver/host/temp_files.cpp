#include "host/temp_files.hpp"

#include <map>
#include <optional>
#include <set>

#include "host/host_hooks.hpp"
#include "host/report.hpp"
#include "platform/platform.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr int TEMP_FILE_ATTEMPTS = 25;
constexpr const char* MSG_NO_TEMP_FILE = "Unable to create required temporary file";
constexpr const char* MSG_WRITE_FAILED = "Error writing %s";
constexpr const char* MSG_TEMP_LINE_BREAK =
    "Line break in the temporary file name \"%s\" (TMP): no file name can hold a newline or "
    "carriage return";
constexpr const char* MSG_DELETING = "  deleting temp file %s...\n";
constexpr const char* MSG_CANNOT_REMOVE = "  Cannot remove %s (%s)\n";
constexpr const char* MSG_PREDELETING = "  pre-deleting working file %s...\n";
constexpr const char* MSG_CANNOT_WRITE = "  Cannot write to %s (%s)";
constexpr const char* MSG_ASSUMPTION_VIOLATED =
    "Driver assumption violated.\nPlease call Zarnock Technical Support";
constexpr const char* REASON_NO_SUCH_FILE = "No such file";
constexpr const char* REASON_PERMISSION_DENIED = "Permission denied";
constexpr const char* REASON_IS_A_DIRECTORY = "Is a directory";

// Names read from files may carry newlines: the name is what lies between the leading newlines
// and the next one. A name of newlines only stays as it is.
void strip_newlines(std::string& name) {
    std::size_t start = name.find_first_not_of('\n');
    if (start == std::string::npos) return;
    std::size_t end = name.find('\n', start);
    name = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Why a file could not be removed: a missing file, a directory where the file should be (whatever
// error number the system gives for it), else a refusal.
const char* removal_failure_reason(int error, const std::string& name) {
    if (error == platform::ERROR_NO_SUCH_FILE) return REASON_NO_SUCH_FILE;
    return platform::is_directory(name) ? REASON_IS_A_DIRECTORY : REASON_PERMISSION_DENIED;
}

} // namespace

Outcome<std::string> make_temp_file(std::string_view contents, std::string_view write_failure) {
    for (int attempt = 0; attempt < TEMP_FILE_ATTEMPTS; ++attempt) {
        platform::NewTempFile file = platform::create_temp_file(contents);
        if (file.name.empty()) continue;
        // Names are cut at a line break when they are deleted, and the tools read one name a
        // line: such a file could neither be passed on nor removed.
        if (holds_line_break(file.name)) {
            platform::remove_file(file.name);
            return fatal_error(MSG_TEMP_LINE_BREAK, line_breaks_marked(file.name));
        }
        if (file.write_error != 0)
            return fatal_error(
                write_failure.empty() ? MSG_WRITE_FAILED : write_failure,
                concat_strings(file.name, " (", platform::error_text(file.write_error), ")"));
        return file.name;
    }
    return fatal_error(MSG_NO_TEMP_FILE);
}

void name_temp_file(const std::string& name) {
    if (host_hooks.verbose()) print_out(MSG_DELETING, name);
}

void delete_temp_file(std::string& name) {
    name_temp_file(name);
    strip_newlines(name);
    int error = platform::remove_file(name);
    if (error != 0 && host_hooks.verbose())
        print_out(MSG_CANNOT_REMOVE, name, removal_failure_reason(error, name));
}

namespace {

Outcome<> remove_working_file(const std::string& name) {
    int error = platform::remove_file(name);
    if (error < 0) return fatal_error(MSG_ASSUMPTION_VIOLATED);
    if (error != 0 && error != platform::ERROR_NO_SUCH_FILE)
        return fatal_error(MSG_CANNOT_WRITE, name, removal_failure_reason(error, name));
    return {};
}

// The names in each directory, listed once; nothing for a directory that cannot be listed.
class DirectoryListings {
  public:
    // False only when a listing shows the file absent.
    bool may_exist(const std::string& name) {
        std::size_t split = name.find_last_of("\\/");
        std::string dir = split == std::string::npos ? "" : name.substr(0, split + 1);
        auto [entry, added] = listings_.try_emplace(dir);
        if (added) entry->second = platform::list_directory(dir);
        if (!entry->second) return true;
        return entry->second->contains(name.substr(dir.size()));
    }

  private:
    std::map<std::string, std::optional<std::set<std::string>>> listings_;
};

// The verbose line, then the removal unless only shown or a listing shows the file absent.
Outcome<> predelete(std::string& name, bool remove, DirectoryListings& listings) {
    if (host_hooks.verbose()) print_out(MSG_PREDELETING, name);
    strip_newlines(name);
    if (!remove || !listings.may_exist(name)) return {};
    return remove_working_file(name);
}

} // namespace

Outcome<> predelete_working_files(VList& names, bool remove) {
    DirectoryListings listings;
    for (int i = 0; i < names.count(); ++i)
        if (Outcome<> removed = predelete(names.at(i), remove, listings); removed.ended())
            return removed;
    return {};
}
