/*
 * Resolves a program name to the directory that holds it. find_on_path tries the current directory
 * first only where the platform says so, then find_along_path walks the PATH entries in order.
 */
#include "platform/path_search.hpp"

#include "platform/platform.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

bool file_exists(std::string_view name) {
    return platform::can_open_for_reading(name);
}

std::optional<std::string> find_along_path(std::string_view program) {
    std::optional<std::string> path = platform::environment("PATH");
    if (!path) return std::nullopt;
    std::size_t begin = 0;
    // Using <= lets a trailing separator yield a final empty entry: PATH "a:" gives "a" then "",
    // and begin = size + 1 ends the loop.
    while (begin <= path->size()) {
        std::size_t end = path->find(platform::path_list_separator, begin);
        if (end == std::string::npos) end = path->size();
        std::string_view entry = std::string_view(*path).substr(begin, end - begin);
        std::string dir(entry.empty() ? std::string_view(platform::empty_path_entry) : entry);
        if (!is_dir_separator(dir.back())) dir += platform::dir_separator;
        std::string candidate = dir;
        candidate.append(program);
        if (platform::lower_case_path_candidates) lower_case(candidate);
        // The directory is returned, not the candidate file.
        if (file_exists(candidate)) return dir;
        begin = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> find_on_path(std::string_view program) {
    if (platform::search_current_dir_first && file_exists(program))
        return std::string{'.', platform::dir_separator};
    return find_along_path(program);
}
