/*
 * Writes resources as this toolkit's resource file text, reads that text back, and tells this
 * format's bytes from a Windows resource compiler's by how they start. resource_file_text writes
 * the header, then for each resource a type, name and size line, the raw data and a line end.
 * parse_resource_file walks the same layout and uses the size to step over the data, so the data
 * may itself hold tabs or line ends.
 */
#include "resources/resource_file.hpp"

#include <cstdlib>

namespace toolkit {

namespace {
constexpr const char* HEADER = "KOVRA-RES 1\n";
// A Windows resource file starts with an empty resource: data size 0, header size 32, type and
// name given by number (0xffff, then 0).
constexpr std::string_view WINDOWS_FIRST_RESOURCE("\0\0\0\0\x20\0\0\0\xff\xff\0\0\xff\xff\0\0", 16);
} // namespace

std::string resource_file_text(const std::vector<Resource>& resources) {
    std::string text = HEADER;
    for (const Resource& r : resources)
        text +=
            r.type + "\t" + r.name + "\t" + std::to_string(r.data.size()) + "\n" + r.data + "\n";
    return text;
}

std::optional<std::vector<Resource>> parse_resource_file(const std::string& text) {
    std::string header = HEADER;
    if (!text.starts_with(header)) return std::nullopt;
    std::vector<Resource> resources;
    std::size_t at = header.size();
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return std::nullopt;
        std::string line = text.substr(at, end - at);
        std::size_t tab1 = line.find('\t');
        std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) return std::nullopt;
        std::string size_text = line.substr(tab2 + 1);
        // Allowing at most 12 digits keeps strtoull far below the range where it would overflow.
        if (size_text.empty() || size_text.find_first_not_of("0123456789") != std::string::npos ||
            size_text.size() > 12)
            return std::nullopt;
        std::size_t size = std::strtoull(size_text.c_str(), nullptr, 10);
        at = end + 1;
        // The size must fit in what is left, and a line end must follow the data. For
        // "X\tY\t3\nabc\n" after the header, at points at 'a', 3 is within the 4 bytes left and
        // text[at + 3] is '\n', so the data is "abc".
        if (size > text.size() - at || at + size >= text.size() || text[at + size] != '\n')
            return std::nullopt;
        resources.push_back(
            {line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), text.substr(at, size)});
        at += size + 1;
    }
    return resources;
}

bool is_linux_resource_file(std::string_view bytes) {
    return bytes.starts_with(HEADER);
}

bool is_windows_resource_file(std::string_view bytes) {
    return bytes.starts_with(WINDOWS_FIRST_RESOURCE);
}

} // namespace toolkit
