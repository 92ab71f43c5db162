/*
 * Chooses the working-directory name recorded in compiler output and the -ffile-prefix-map option
 * that maps it to ".". directory_map_for declines the option when the source, a flag or a
 * directory in CPATH or C_INCLUDE_PATH names a path that merely starts with the directory's text.
 * A plain prefix would also match such a path. names_directory tells whether given bytes contain
 * the directory.
 */
#include "front_end/recorded_paths.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "cache/cache_key_builder.hpp"

namespace toolkit {

namespace {

// Variables whose directories the preprocessor searches, recorded as it finds them.
constexpr const char* INCLUDE_PATH_VARIABLES[] = {"CPATH", "C_INCLUDE_PATH"};

// Compares device and inode, so a PWD reached through symbolic links still counts as the same
// directory.
bool same_file(const char* one, const char* other) {
    struct stat a {
    }, b{};
    return stat(one, &a) == 0 && stat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Whether the text names a path that starts with the directory's name but is not in it.
bool names_a_neighbour(std::string_view text, const std::string& directory) {
    // Directory "/home/u/p" in "/home/u/proj/a.f90" is followed by 'r', so true. In
    // "/home/u/p/a.f90" it is followed by '/', so the search goes on. A match at the very end of
    // the text counts as inside.
    for (std::size_t at = text.find(directory); at != std::string_view::npos;
         at = text.find(directory, at + 1)) {
        std::size_t end = at + directory.size();
        if (end < text.size() && text[end] != '/') return true;
    }
    return false;
}

// Whether a directory of the list (separated by colons) is such a path.
bool lists_a_neighbour(std::string_view list, const std::string& directory) {
    // Each colon-separated entry is tested in turn; the last entry runs to the end of the list.
    while (!list.empty()) {
        std::size_t colon = list.find(':');
        if (names_a_neighbour(list.substr(0, colon), directory)) return true;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace

std::string recorded_directory() {
    const char* pwd = std::getenv("PWD");
    // PWD is used only when absolute and naming the same directory as "."; otherwise the current
    // directory is asked for.
    if (pwd && pwd[0] == '/' && same_file(pwd, ".")) return pwd;
    return current_directory();
}

std::string directory_map_option(const std::string& directory) {
    // No option for a relative directory, one ending in '/' (including "/" itself), or one
    // containing '=', which would split the option's old=new pair.
    if (!directory.starts_with('/') || directory.ends_with('/') ||
        directory.find('=') != std::string::npos)
        return std::string();
    return "-ffile-prefix-map=" + directory + "=.";
}

std::string directory_map_for(const std::string& directory, const std::vector<std::string>& flags,
                              const std::string& source) {
    std::string option = directory_map_option(directory);
    if (option.empty() || names_a_neighbour(source, directory)) return std::string();
    for (const std::string& flag : flags)
        if (names_a_neighbour(flag, directory)) return std::string();
    for (const char* name : INCLUDE_PATH_VARIABLES)
        if (const char* value = std::getenv(name); value && lists_a_neighbour(value, directory))
            return std::string();
    return option;
}

bool names_directory(const std::string& bytes, const std::string& directory) {
    return bytes.find(directory) != std::string::npos;
}

} // namespace toolkit
