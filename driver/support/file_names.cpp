/*
 * Tests and rewrites Windows-style file names. Each function first finds the final component,
 * which starts after the last '\' or '/', so a dot inside a directory name never counts as an
 * extension. has_extension and extension_is only test the name, while change_extension builds a
 * new string.
 */
#include "support/file_names.hpp"

#include "support/string_utils.hpp"

bool is_dir_separator(char c) {
    return c == '\\' || c == '/';
}

namespace {

// Where the final name component starts: after the last separator, or 0.
std::size_t final_component_start(std::string_view name) {
    std::size_t pos = name.find_last_of("\\/");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

} // namespace

bool has_extension(std::string_view name) {
    return name.substr(final_component_start(name)).find('.') != std::string_view::npos;
}

bool extension_is(std::string_view name, std::string_view ext) {
    std::size_t dot = name.rfind('.');
    // A dot before the final component belongs to a directory, so "a.d\x" has no extension.
    if (dot == std::string_view::npos || dot < final_component_start(name)) return false;
    std::string_view actual = name.substr(dot + 1);
    if (actual.size() != ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (to_lower(actual[i]) != to_lower(ext[i])) return false;
    return true;
}

std::string change_extension(std::string_view name, const char* ext, bool strip) {
    std::size_t start = final_component_start(name);
    // The drive is cut by hand only when there is no separator: "c:x.f90" gives start 2. With a
    // separator, cutting the directory already drops the drive.
    if (start == 0 && strip) {
        std::size_t colon = name.find(':');
        if (colon != std::string_view::npos) start = colon + 1;
    }
    std::size_t dot = name.substr(start).rfind('.');
    // For "dir\a.b.f90" with strip, start is 4 and the last dot is at 3 in "a.b.f90", so cut is 7
    // and "a.b" is kept before the new extension.
    std::size_t cut = dot == std::string_view::npos ? name.size() : start + dot;
    std::string result(name.substr(strip ? start : 0, cut - (strip ? start : 0)));
    if (ext) {
        result += '.';
        result += ext;
    }
    return result;
}
