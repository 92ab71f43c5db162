#pragma once
// A cache entry's file: a header naming its key, the result's parts (for a compile its messages,
// object and module files), each tagged and length-prefixed, and a 64-bit checksum of everything
// before it, so that a truncated, damaged or foreign file is never taken for an entry. The checksum
// tells damage apart and nothing more (anyone can compute it); what keeps others' entries out is
// the store's trust rules. It is a fast one because every hit checks its entry whole.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// The version of the entry format: entries of another version are never taken for this one's.
constexpr std::string_view ENTRY_FORMAT_VERSION = "2";

struct CachedFile {
    std::string name; // a module file's name in the module directory ("m.mod", "p@s.smod")
    std::string bytes;
    bool operator==(const CachedFile&) const = default;
};

struct CacheEntry {
    std::string messages;              // what gfortran printed
    std::optional<std::string> object; // none under -syn
    std::vector<CachedFile> module_files;
    bool operator==(const CacheEntry&) const = default;
};

// One part of an entry: a tag that says what it is, a name and bytes.
struct EntryPart {
    char tag = 0;
    std::string name;
    std::string bytes;
    bool operator==(const EntryPart&) const = default;
};

// A part as it stands in an entry's bytes, which must outlive it.
struct EntryPartView {
    char tag = 0;
    std::string_view name;
    std::string_view bytes;
};

// The checksum that ends an entry whose bytes before it are body (8 bytes).
std::string entry_checksum(std::string_view body);

// The file of an entry of any tool's result, made of parts in order.
std::string encode_parts(std::string_view key, const std::vector<EntryPart>& parts);
// Nothing when the bytes are not a whole, undamaged entry for this key.
std::optional<std::vector<EntryPart>> decode_parts(std::string_view key, std::string_view bytes);
// The same parts, checked as thoroughly, as views into the bytes: a large part (a program) is not
// copied.
std::optional<std::vector<EntryPartView>> decode_part_views(std::string_view key,
                                                            std::string_view bytes);

// A compile's entry: parts 'M' (the messages), 'O' (the object), 'F' (a module file, by name).
std::string encode_entry(std::string_view key, const CacheEntry& entry);
// Nothing when the bytes are not a whole, undamaged entry for this key.
std::optional<CacheEntry> decode_entry(std::string_view key, std::string_view bytes);

} // namespace toolkit
