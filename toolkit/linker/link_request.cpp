/*
 * Reads the linker's response-file lines into a LinkRequest. A line not starting with '-' is an
 * object file; otherwise the switch name is the text after '-' up to the first blank or tab,
 * lowercased, and the trimmed rest is its value. Switches with one value keep the last one given,
 * while list switches add to their lists in order. Lines that are ignored or unknown are kept
 * whole for the caller to report.
 */
#include "linker/link_request.hpp"

#include <algorithm>
#include <string_view>

#include "common/file_names.hpp"
#include "common/words.hpp"

namespace toolkit {

namespace {

// Switches of the Windows linker that have no meaning for a GNU link: section order, stubs,
// executable formats, debugging-information styles, memory limits, case handling, banners, the
// start symbol (the C run time's start-up code calls the main program), and the import lines of
// import definition files (the DLL itself tells ld what it exports).
constexpr std::string_view IGNORED_SWITCHES[] = {
    "cvsym",     "cv4lines", "nocvpack", "exeformat", "start",   "stub",   "offset",   "order",
    "empty",     "twocase",  "tc",       "onecase",   "oc",      "banner", "nobanner", "nomap",
    "warn",      "nowarn",   "maxdata",  "minreal",   "maxreal", "pack",   "nopack",   "zuninit",
    "nozuninit", "markphar", "pebias",   "import",    "g",
};

bool is_ignored(const std::string& name) {
    return std::find(std::begin(IGNORED_SWITCHES), std::end(IGNORED_SWITCHES), name) !=
           std::end(IGNORED_SWITCHES);
}

// Items that trim to nothing are dropped, so a value such as "a.lib, ,b.lib" adds only two names.
void add_files(std::vector<std::string>& list, const std::string& text, const char* separators) {
    for (const std::string& item : split_items(text, separators))
        if (!trim(item).empty()) list.push_back(posix_name(trim(item)));
}

} // namespace

LinkRequest parse_link_lines(const std::vector<std::string>& lines) {
    LinkRequest request;
    for (const std::string& raw : lines) {
        std::string line = trim(raw);
        if (line.empty()) continue;
        if (!line.starts_with('-')) {
            request.objects.push_back(file_argument(line));
            continue;
        }
        std::size_t cut = line.find_first_of(" \t");
        // Example: "-LIB a.lib" gives cut 4, name "lib" and text "a.lib"; "-nomap" has no blank,
        // so the name is "nomap" and the text is "".
        std::string name = lower_ascii(line.substr(1, cut == std::string::npos ? cut : cut - 1));
        std::string text = cut == std::string::npos ? "" : trim(line.substr(cut));
        if (name == "lib") {
            // -lib names are split at blanks, tabs or commas, but -libpath only at commas or
            // semicolons, so a directory with blanks in its name stays whole.
            add_files(request.libraries, text, " \t,");
        } else if (name == "libpath") {
            add_files(request.library_dirs, text, ",;");
        } else if (name == "exe" || name == "dll") {
            // -exe and -dll set the same output, so the last of them decides both the name and
            // whether the result is shared.
            request.output = file_argument(text);
            request.shared = name == "dll";
        } else if (name == "map") {
            request.map_wanted = true;
            // An empty name is kept as "", which means the map takes the output's name.
            request.map_file = file_argument(text);
        } else if (name == "fullwarn") {
            request.warn_common = true;
        } else if (name == "staticlink") {
            request.static_runtime = true;
        } else if (name == "stack") {
            request.stack = text;
        } else if (name == "publist") {
            request.publist = text;
        } else if (name == "mapnames") {
            request.map_names = text;
        } else if (name == "mapwidth") {
            request.map_width = text;
        } else if (name == "subsystem") {
            request.subsystem = lower_ascii(text);
        } else if (name == "export") {
            if (!text.empty()) request.exports.push_back(text);
        } else if (name == "implib") {
            request.shared_objects.push_back(file_argument(text));
        } else if (is_ignored(name)) {
            request.ignored.push_back(line);
        } else {
            request.unknown.push_back(line);
        }
    }
    return request;
}

} // namespace toolkit
