#include "linker/library_search.hpp"

#include <algorithm>

#include "common/file_names.hpp"

namespace toolkit {

namespace {

void add_place(std::vector<std::string>& places, const std::string& dir) {
    if (std::find(places.begin(), places.end(), dir) == places.end()) places.push_back(dir);
}

// The first directory that holds the file name.
SearchResult search_directories(const std::string& file, const std::vector<std::string>& dirs) {
    SearchResult result;
    for (const std::string& dir : dirs) {
        add_place(result.looked_in, dir);
        std::string candidate = dir.empty() ? file : join_path(dir, file);
        if (file_exists(candidate)) {
            result.found = candidate;
            break;
        }
    }
    return result;
}

} // namespace

SearchResult find_shared_object(const std::string& name, const std::string& beside,
                                const std::vector<std::string>& library_dirs) {
    if (file_exists(name)) return {name, {}};
    std::vector<std::string> dirs{beside};
    dirs.insert(dirs.end(), library_dirs.begin(), library_dirs.end());
    return search_directories(final_component(name), dirs);
}

std::string list_of_places(const std::vector<std::string>& dirs) {
    std::string text;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (i > 0) text += i + 1 == dirs.size() ? " and " : ", ";
        text += dirs[i].empty() ? "the current directory" : dirs[i];
    }
    return text;
}

} // namespace toolkit
