#pragma once
// The compile cache's settings, from the environment: whether it is on (KOVRA_CACHE), where it
// is (KOVRA_CACHE_DIR, else $XDG_CACHE_HOME/kovra, else ~/.cache/kovra) and how large it may
// grow (KOVRA_CACHE_SIZE), and whether it is shared with the members of a group
// (KOVRA_CACHE_SHARED=group).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cache/cache_trust.hpp"

namespace toolkit {

constexpr std::uint64_t DEFAULT_CACHE_SIZE = std::uint64_t{5} << 30;

struct CacheSettings {
    std::string dir; // "" when the cache is off
    std::uint64_t size_limit = DEFAULT_CACHE_SIZE;
    CacheSharing sharing = CacheSharing::private_to_user;
    std::string off_reason;            // why it is off
    std::vector<std::string> warnings; // about the variables themselves
};

using EnvironmentLookup = std::function<const char*(const char* name)>;
CacheSettings cache_settings(const EnvironmentLookup& getenv);

// "4096", "512K", "2M", "5G", "1T" (binary multiples; "KiB", "GB" ... accepted too); nothing
// for a size that is not one or does not fit in 64 bits (16777216T is refused, not wrapped).
std::optional<std::uint64_t> parse_cache_size(std::string_view text);

} // namespace toolkit
