/*
 * Splits, joins and normalises file names as text. Only absolute_path, file_exists, is_directory
 * and parent_directory_exists ask the file system. The split functions share last_separator, so
 * "a\b/c.F90" gives the directory "a\b/", the final component "c.F90" and the extension "f90".
 */
#include "common/file_names.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace toolkit {

std::string posix_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string strip_quotes(std::string_view text) {
    // Only a pair that wraps the whole text is removed: a lone leading quote stays, and two quotes
    // alone become an empty name.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

std::string file_argument(std::string_view text) {
    // The text is trimmed before its quotes are looked for, so blanks outside the quotes go and
    // blanks inside them stay.
    return posix_name(strip_quotes(trim(text)));
}

namespace {
std::size_t last_separator(std::string_view name) {
    return name.find_last_of("/\\");
}
} // namespace

std::string directory_part(std::string_view name) {
    std::size_t cut = last_separator(name);
    return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

std::string final_component(std::string_view name) {
    std::size_t cut = last_separator(name);
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

namespace {
// Position of the extension's dot in the final component, or npos.
std::size_t extension_dot(std::string_view name) {
    std::size_t start = last_separator(name);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t dot = name.rfind('.');
    // A dot in a directory is not an extension: in "v1.2/readme" the last dot lies before the
    // final component, so there is no extension and without_extension keeps the whole name.
    return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}
} // namespace

std::string extension_of(std::string_view name) {
    std::size_t dot = extension_dot(name);
    return dot == std::string_view::npos ? std::string() : lower_ascii(name.substr(dot + 1));
}

std::string without_extension(std::string_view name) {
    return std::string(name.substr(0, extension_dot(name)));
}

std::string replace_extension(std::string_view name, std::string_view ext) {
    // "dir/a.F90" with "o" gives "dir/a.o"; a name without an extension simply gains one.
    return without_extension(name) + "." + std::string(ext);
}

std::string join_path(std::string_view dir, std::string_view name) {
    // An absolute name, or an empty directory, leaves the name as it is; a '/' is added only when
    // dir does not already end in one.
    if (dir.empty() || name.starts_with('/')) return std::string(name);
    std::string out(dir);
    if (out.back() != '/') out += '/';
    return out + std::string(name);
}

std::string absolute_path(std::string_view name) {
    if (name.starts_with('/')) return std::string(name);
    std::vector<char> buffer(4096);
    // The buffer doubles after each failed getcwd; once a 2 MiB buffer has failed too, the name is
    // returned as given, still relative.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (buffer.size() > (1u << 20)) return std::string(name);
        buffer.resize(buffer.size() * 2);
    }
    return join_path(buffer.data(), name);
}

bool file_exists(const std::string& name) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts and a directory does not.
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_directory(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool parent_directory_exists(const std::string& file) {
    std::string dir = directory_part(file);
    return dir.empty() || is_directory(dir);
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trim(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string();
    std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace toolkit
