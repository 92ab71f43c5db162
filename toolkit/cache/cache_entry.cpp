/*
 * Turns cache results into entry files and back. An entry is a header (the versioned magic line,
 * the key and a line break), then parts, then an 8-byte checksum of everything before it. Each
 * part is a tag byte, an 8-byte length with the name, and an 8-byte length with the bytes.
 * Decoding checks the header and checksum before reading any part. decode_part_views returns views
 * into the caller's bytes, which decode_parts copies and decode_entry maps onto a CacheEntry.
 */
#include "cache/cache_entry.hpp"

#include <cstdint>

#include "common/checksum64.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

const std::string ENTRY_MAGIC = "KOVRA-CACHE-ENTRY " + std::string(ENTRY_FORMAT_VERSION) + "\n";
constexpr std::size_t CHECKSUM_SIZE = 8;

// Lowest byte first: 5 becomes 05 followed by seven zero bytes.
void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>(value >> (8 * i));
}

std::optional<std::uint64_t> take_u64(std::string_view& in) {
    if (in.size() < 8) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    in.remove_prefix(8);
    return value;
}

void put_part(std::string& out, char tag, std::string_view name, std::string_view bytes) {
    out += tag;
    put_u64(out, name.size());
    out += name;
    put_u64(out, bytes.size());
    out += bytes;
}

std::optional<std::string_view> take_bytes(std::string_view& in) {
    std::optional<std::uint64_t> size = take_u64(in);
    // The length is checked against what remains after it, so a part claiming 20 bytes when 10 are
    // left fails instead of reading past the end.
    if (!size || *size > in.size()) return std::nullopt;
    std::string_view bytes = in.substr(0, *size);
    in.remove_prefix(*size);
    return bytes;
}

// Only plain module file names are restored: an entry from a shared directory must not write
// anywhere else.
bool is_module_file_name(std::string_view name) {
    // A leading dot refuses "." and "..", and having no slash keeps the name from reaching any
    // other directory.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string_view::npos &&
           (name.ends_with(".mod") || name.ends_with(".smod"));
}

} // namespace

std::string entry_checksum(std::string_view body) {
    std::string out;
    put_u64(out, checksum64(body));
    return out;
}

std::string encode_parts(std::string_view key, const std::vector<EntryPart>& parts) {
    std::string out = ENTRY_MAGIC;
    out += key;
    out += '\n';
    for (const EntryPart& part : parts)
        put_part(out, part.tag, part.name, part.bytes);
    out += entry_checksum(out);
    return out;
}

std::optional<std::vector<EntryPartView>> decode_part_views(std::string_view key,
                                                            std::string_view bytes) {
    std::string header = ENTRY_MAGIC + std::string(key) + "\n";
    // Bytes too short to hold the header and checksum, or written for another key or version, are
    // refused before anything else is read.
    if (bytes.size() < header.size() + CHECKSUM_SIZE || !bytes.starts_with(header))
        return std::nullopt;
    std::string_view body = bytes.substr(0, bytes.size() - CHECKSUM_SIZE);
    // The last 8 bytes must equal the checksum of all the bytes before them.
    if (bytes.substr(body.size()) != entry_checksum(body)) return std::nullopt;
    body.remove_prefix(header.size());
    std::vector<EntryPartView> parts;
    while (!body.empty()) {
        char tag = body.front();
        body.remove_prefix(1);
        std::optional<std::string_view> name = take_bytes(body);
        // The data length is read only after a good name, and a part cut short anywhere refuses
        // the whole entry.
        std::optional<std::string_view> data = name ? take_bytes(body) : std::nullopt;
        if (!data) return std::nullopt;
        parts.push_back({tag, *name, *data});
    }
    return parts;
}

std::optional<std::vector<EntryPart>> decode_parts(std::string_view key, std::string_view bytes) {
    std::optional<std::vector<EntryPartView>> views = decode_part_views(key, bytes);
    if (!views) return std::nullopt;
    std::vector<EntryPart> parts;
    parts.reserve(views->size());
    for (const EntryPartView& view : *views) {
        std::string part_bytes;
        reserve_for_filling(part_bytes, view.bytes.size());
        part_bytes.assign(view.bytes);
        parts.push_back({view.tag, std::string(view.name), std::move(part_bytes)});
    }
    return parts;
}

std::string encode_entry(std::string_view key, const CacheEntry& entry) {
    std::vector<EntryPart> parts{{'M', "", entry.messages}};
    if (entry.object) parts.push_back({'O', "", *entry.object});
    for (const CachedFile& file : entry.module_files)
        parts.push_back({'F', file.name, file.bytes});
    return encode_parts(key, parts);
}

std::optional<CacheEntry> decode_entry(std::string_view key, std::string_view bytes) {
    std::optional<std::vector<EntryPartView>> parts = decode_part_views(key, bytes);
    if (!parts) return std::nullopt;
    CacheEntry entry;
    bool has_messages = false;
    for (const EntryPartView& part : *parts) {
        // Parts may come in any order, but only one unnamed M and at most one unnamed O are
        // accepted, plus any F with a module file name. An unknown tag, a second M or O, or a name
        // on either refuses the entry.
        if (part.tag == 'M' && !has_messages && part.name.empty()) {
            entry.messages = part.bytes;
            has_messages = true;
        } else if (part.tag == 'O' && !entry.object && part.name.empty()) {
            entry.object.emplace(part.bytes);
        } else if (part.tag == 'F' && is_module_file_name(part.name)) {
            entry.module_files.push_back({std::string(part.name), std::string(part.bytes)});
        } else {
            return std::nullopt;
        }
    }
    // An entry with no messages is refused, as encode_entry always writes them.
    if (!has_messages) return std::nullopt;
    return entry;
}

} // namespace toolkit
