/*
 * Resolves library and shared-object names to paths by trying directories in a set order, and
 * builds the text saying where it looked. find_library sends bare names to NAME.lib and then
 * libNAME.so or libNAME.a, and other names to a search as named. Both use search_directories,
 * which records each directory it tries. The system directories come from running gfortran and ld,
 * and are asked for only when a bare name's .lib is not found.
 */
#include "linker/library_search.hpp"

#include <algorithm>
#include <filesystem>

#include "common/file_names.hpp"
#include "common/process.hpp"
#include "common/words.hpp"

namespace toolkit {

namespace {

// Keeps first-seen order and drops repeats, so a directory named twice is tried and listed once.
void add_place(std::vector<std::string>& places, const std::string& dir) {
    if (std::find(places.begin(), places.end(), dir) == places.end()) places.push_back(dir);
}

// An empty directory stands for the current one: the file name is used as given.
std::string in_dir(const std::string& dir, const std::string& file) {
    return dir.empty() ? file : join_path(dir, file);
}

// The first of the files in the first directory that holds one of them.
SearchResult search_directories(const std::vector<std::string>& files,
                                const std::vector<std::string>& dirs) {
    SearchResult result;
    // Directories take precedence over files: libm.a in the first directory wins over libm.so in
    // the second. looked_in ends with the directory where the search stopped.
    for (const std::string& dir : dirs) {
        add_place(result.looked_in, dir);
        for (const std::string& file : files)
            if (file_exists(in_dir(dir, file))) {
                result.found = in_dir(dir, file);
                return result;
            }
    }
    return result;
}

LibrarySearch find_named_file(const std::string& name, const LibraryPlaces& places) {
    // An absolute name is tried only as named, with no directory put in front.
    if (name.starts_with('/')) {
        if (file_exists(name)) return {name, ""};
        return {"", "looked for " + name};
    }
    std::vector<std::string> dirs{""};
    dirs.insert(dirs.end(), places.library_dirs.begin(), places.library_dirs.end());
    if (!places.own_dir.empty()) dirs.push_back(places.own_dir);
    SearchResult search = search_directories({name}, dirs);
    return {search.found, "looked in " + list_of_places(search.looked_in)};
}

LibrarySearch find_by_bare_name(const std::string& name, const LibraryPlaces& places) {
    std::vector<std::string> dirs{""};
    dirs.insert(dirs.end(), places.library_dirs.begin(), places.library_dirs.end());
    // The NAME.lib step skips the linker's own directory and the system directories; a name "m"
    // tries m.lib here, then libm.so and libm.a below.
    SearchResult own = search_directories({name + ".lib"}, dirs);
    if (!own.found.empty()) return {own.found, ""};

    std::vector<std::string> gnu_dirs = places.library_dirs;
    // system_dirs may be unset and is called only after no NAME.lib was found. The current
    // directory is not searched for the GNU names.
    if (places.system_dirs)
        for (const std::string& dir : places.system_dirs())
            add_place(gnu_dirs, dir);
    std::string shared = "lib" + name + ".so", archive = "lib" + name + ".a";
    SearchResult gnu = search_directories({shared, archive}, gnu_dirs);
    if (!gnu.found.empty()) return {gnu.found, ""};
    return {"", "looked for " + name + ".lib in " + list_of_places(own.looked_in) + ", for " +
                    shared + " and " + archive + " in " + list_of_places(gnu.looked_in)};
}

// The words after the first '=' of gfortran's "libraries: =d1:d2" line (its last line).
std::vector<std::string> gfortran_library_dirs(const std::string& gfortran) {
    ProcessResult result = run_process_capturing({gfortran, "-print-search-dirs"});
    if (result.status != 0) return {};
    std::string text = trim(result.output);
    // Takes the last line, with its leading newline, which does not affect the '=' search:
    // "libraries: =/a:/b" gives /a and /b.
    std::string line = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n'));
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) return {};
    return split_items(trim(line.substr(equals + 1)), ":");
}

// The SEARCH_DIR("=dir") entries of ld's default linker script.
std::vector<std::string> ld_library_dirs(const std::string& ld) {
    if (ld.empty()) return {};
    ProcessResult result = run_process_capturing({ld, "--verbose"});
    std::vector<std::string> dirs;
    constexpr std::string_view OPEN = "SEARCH_DIR(\"";
    // Every SEARCH_DIR entry is taken in order, with a leading '=' dropped:
    // SEARCH_DIR("=/usr/local/lib") gives /usr/local/lib. An unterminated entry ends the scan.
    for (std::size_t at = result.output.find(OPEN); at != std::string::npos;
         at = result.output.find(OPEN, at + 1)) {
        std::size_t begin = at + OPEN.size();
        std::size_t end = result.output.find('"', begin);
        if (end == std::string::npos) break;
        std::string dir = result.output.substr(begin, end - begin);
        dirs.push_back(dir.starts_with('=') ? dir.substr(1) : dir);
    }
    return dirs;
}

} // namespace

SearchResult find_shared_object(const std::string& name, const std::string& beside,
                                const std::vector<std::string>& library_dirs) {
    if (file_exists(name)) return {name, {}};
    std::vector<std::string> dirs{beside};
    dirs.insert(dirs.end(), library_dirs.begin(), library_dirs.end());
    return search_directories({final_component(name)}, dirs);
}

LibrarySearch find_library(const std::string& name, const LibraryPlaces& places) {
    if (extension_of(name).empty() && name.find('/') == std::string::npos)
        return find_by_bare_name(name, places);
    return find_named_file(name, places);
}

std::vector<std::string> system_library_dirs(const std::string& gfortran, const std::string& ld) {
    std::vector<std::string> dirs;
    std::vector<std::string> listed = gfortran_library_dirs(gfortran);
    std::vector<std::string> built_in = ld_library_dirs(ld);
    listed.insert(listed.end(), built_in.begin(), built_in.end());
    for (const std::string& dir : listed) {
        // "/usr/lib/gcc/../../lib/" normalizes to "/usr/lib/" and loses its slash, so it merges
        // with "/usr/lib". "/" keeps its slash, and directories that do not exist are dropped.
        std::string normal = std::filesystem::path(dir).lexically_normal().string();
        if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
        if (is_directory(normal)) add_place(dirs, normal);
    }
    return dirs;
}

std::string list_of_places(const std::vector<std::string>& dirs) {
    std::string text;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        // Directories "", /a and /b give "the current directory, /a and /b"; an empty list gives
        // "".
        if (i > 0) text += i + 1 == dirs.size() ? " and " : ", ";
        text += dirs[i].empty() ? "the current directory" : dirs[i];
    }
    return text;
}

} // namespace toolkit
