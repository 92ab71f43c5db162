/*
 * Hashes each key field as its tag, a NUL, the value's length in decimal, a NUL and the value, and
 * finds the working directory for keys.
 */
#include "cache/cache_key_builder.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace toolkit {

void KeyBuilder::field(std::string_view tag, std::string_view value) {
    hash_.update(tag);
    hash_.update(std::string_view("\0", 1));
    hash_.update(std::to_string(value.size()));
    hash_.update(std::string_view("\0", 1));
    hash_.update(value);
}

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Any error other than a short buffer gives "."; a short buffer doubles, from 4096 to 8192
        // and so on.
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace toolkit
