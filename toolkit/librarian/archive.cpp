#include "librarian/archive.hpp"

#include <charconv>
#include <unordered_map>

#include "common/file_names.hpp"

namespace toolkit {

namespace {

constexpr std::string_view MAGIC = "!<arch>\n";
constexpr std::size_t HEADER_SIZE = 60;
constexpr std::size_t NAME_FIELD = 16;
constexpr std::size_t SIZE_OFFSET = 48;
constexpr std::size_t SIZE_FIELD = 10;
constexpr std::string_view HEADER_END = "`\n";

std::string_view trim_right(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::optional<std::size_t> parse_size(std::string_view field) {
    field = trim_right(field);
    std::size_t size = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), size);
    if (error != std::errc() || end != field.data() + field.size() || field.empty())
        return std::nullopt;
    return size;
}

// A GNU long name "/<offset>" into the names table, where each name ends in "/\n".
std::optional<std::string> long_name(std::string_view field, std::string_view names) {
    std::optional<std::size_t> offset = parse_size(field.substr(1));
    if (!offset || *offset >= names.size()) return std::nullopt;
    std::size_t end = names.find("/\n", *offset);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(names.substr(*offset, end - *offset));
}

} // namespace

std::optional<Archive> read_archive(std::string_view text) {
    if (!text.starts_with(MAGIC)) return std::nullopt;
    Archive archive;
    std::string_view names;
    std::size_t pos = MAGIC.size();
    while (pos < text.size()) {
        if (text.size() - pos < HEADER_SIZE) return std::nullopt;
        std::string_view header = text.substr(pos, HEADER_SIZE);
        if (header.substr(HEADER_SIZE - HEADER_END.size()) != HEADER_END) return std::nullopt;
        std::optional<std::size_t> size = parse_size(header.substr(SIZE_OFFSET, SIZE_FIELD));
        pos += HEADER_SIZE;
        if (!size || *size > text.size() - pos) return std::nullopt;
        std::string_view bytes = text.substr(pos, *size);
        pos += *size + (*size % 2); // members start on even offsets
        std::string_view field = trim_right(header.substr(0, NAME_FIELD));
        if (field == "/" || field == "/SYM64/") {
            archive.has_symbol_index = true;
        } else if (field == "//") {
            names = bytes;
        } else if (field.starts_with('/')) {
            std::optional<std::string> name = long_name(field, names);
            if (!name) return std::nullopt;
            archive.members.push_back({*name, bytes});
        } else {
            if (field.ends_with('/')) field.remove_suffix(1);
            archive.members.push_back({std::string(field), bytes});
        }
    }
    return archive;
}

bool adding_changes_nothing(const Archive& archive, const std::vector<std::string>& files,
                            const std::vector<std::string>& files_bytes) {
    std::unordered_map<std::string, std::vector<const ArchiveMember*>> by_name;
    for (const ArchiveMember& member : archive.members)
        by_name[member.name].push_back(&member);
    std::unordered_map<std::string, std::size_t> taken;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string name = final_component(files[i]);
        std::size_t k = taken[name]++;
        auto found = by_name.find(name);
        if (found == by_name.end() || k >= found->second.size()) return false;
        if (found->second[k]->bytes != files_bytes[i]) return false;
    }
    return true;
}

} // namespace toolkit
