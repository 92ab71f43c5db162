#include "support/file_names.hpp"

#include "platform/platform.hpp"

bool is_dir_separator(char c) {
    return c == '\\' || c == '/';
}

namespace {

// Where the final name component starts: after the last separator, or 0.
std::size_t final_component_start(std::string_view name) {
    std::size_t pos = name.find_last_of("\\/");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool file_exists(std::string_view name) {
    return platform::can_open_for_reading(name);
}

bool has_extension(std::string_view name) {
    return name.substr(final_component_start(name)).find('.') != std::string_view::npos;
}

bool extension_is(std::string_view name, std::string_view ext) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < final_component_start(name)) return false;
    std::string_view actual = name.substr(dot + 1);
    if (actual.size() != ext.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (to_lower(actual[i]) != to_lower(ext[i])) return false;
    return true;
}

std::string change_extension(std::string_view name, const char* ext, bool strip) {
    std::size_t start = final_component_start(name);
    if (start == 0 && strip) {
        std::size_t colon = name.find(':');
        if (colon != std::string_view::npos) start = colon + 1;
    }
    std::size_t dot = name.substr(start).rfind('.');
    std::size_t cut = dot == std::string_view::npos ? name.size() : start + dot;
    std::string result(name.substr(strip ? start : 0, cut - (strip ? start : 0)));
    if (ext) {
        result += '.';
        result += ext;
    }
    return result;
}

std::optional<std::string> find_on_path(std::string_view program) {
    const std::string here{'.', platform::dir_separator};
    if (file_exists(program)) return here;
    std::optional<std::string> path = platform::environment("PATH");
    if (!path) return std::nullopt;
    std::size_t begin = 0;
    while (begin <= path->size()) {
        std::size_t end = path->find(':', begin);
        if (end == std::string::npos) end = path->size();
        std::string dir = path->substr(begin, end - begin);
        if (dir.empty())
            dir = here;
        else if (!is_dir_separator(dir.back()))
            dir += platform::dir_separator;
        if (file_exists(dir + std::string(program))) return dir;
        begin = end + 1;
    }
    return std::nullopt;
}
