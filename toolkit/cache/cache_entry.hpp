#pragma once
// A cache entry's file: a header naming its key, the compile's messages, object and module
// files as length-prefixed parts, and a SHA-256 of everything before it, so that a truncated,
// damaged or foreign file is never taken for an entry.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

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

std::string encode_entry(std::string_view key, const CacheEntry& entry);
// Nothing when the bytes are not a whole, undamaged entry for this key.
std::optional<CacheEntry> decode_entry(std::string_view key, std::string_view bytes);

} // namespace toolkit
