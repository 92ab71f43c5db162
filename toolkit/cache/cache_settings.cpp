/*
 * Reads the cache's settings from the environment through a lookup function, and parses size
 * limits. A switch value that turns the cache off returns at once. Otherwise a bad size or sharing
 * value becomes a warning and the default stays, and the directory comes from the first usable of
 * three variables.
 */
#include "cache/cache_settings.hpp"

#include <cstdint>

#include "common/file_names.hpp"

namespace toolkit {

std::optional<std::uint64_t> parse_cache_size(std::string_view text) {
    std::string t = lower_ascii(trim(text));
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9')
        ++digits;
    // At most fifteen digits keeps the number below 10^15, well inside 64 bits, so stoull can
    // neither overflow nor throw.
    if (digits == 0 || digits > 15) return std::nullopt;
    std::uint64_t value = std::stoull(t.substr(0, digits));
    std::string unit = t.substr(digits);
    // "KiB" loses "ib" and "GB" loses "b"; a lone "b" survives the length test and is cleared
    // next.
    for (std::string_view suffix : {"ib", "b"})
        if (unit.size() > suffix.size() && unit.ends_with(suffix))
            unit.resize(unit.size() - suffix.size());
    if (unit == "b") unit.clear();
    const std::string units = "kmgt";
    if (unit.empty()) return value;
    std::size_t power = units.find(unit);
    // The size test is needed because find would also locate "km" inside "kmgt".
    if (unit.size() != 1 || power == std::string::npos) return std::nullopt;
    unsigned shift = static_cast<unsigned>(10 * (power + 1));
    // "5G" gives power 2, shift 30 and 5 << 30. With shift 40 the largest value kept is 16777215T,
    // so 16777216T is refused.
    if (value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

CacheSettings cache_settings(const EnvironmentLookup& getenv) {
    CacheSettings settings;
    auto value = [&getenv](const char* name) {
        const char* v = getenv(name);
        return std::string(v ? v : "");
    };
    std::string switch_value = lower_ascii(trim(value("KOVRA_CACHE")));
    if (switch_value == "off" || switch_value == "0" || switch_value == "no" ||
        switch_value == "false") {
        settings.off_reason = "KOVRA_CACHE=" + value("KOVRA_CACHE");
        return settings;
    }
    if (std::string size = value("KOVRA_CACHE_SIZE"); !size.empty()) {
        if (std::optional<std::uint64_t> limit = parse_cache_size(size))
            settings.size_limit = *limit;
        else
            settings.warnings.push_back(
                "KOVRA_CACHE_SIZE=" + size +
                " is not a size such as 5G or 500M below 16777216T; using 5G");
    }
    if (std::string shared = lower_ascii(trim(value("KOVRA_CACHE_SHARED"))); shared == "group")
        settings.sharing = CacheSharing::group;
    else if (!shared.empty() && shared != "no" && shared != "off" && shared != "user")
        settings.warnings.push_back("KOVRA_CACHE_SHARED=" + value("KOVRA_CACHE_SHARED") +
                                    " is neither group nor no; the cache is private");
    if (std::string dir = value("KOVRA_CACHE_DIR"); !dir.empty())
        settings.dir = dir;
    else if (std::string xdg = value("XDG_CACHE_HOME"); xdg.starts_with('/'))
        settings.dir = join_path(xdg, "kovra");
    else if (std::string home = value("HOME"); !home.empty())
        settings.dir = join_path(home, ".cache/kovra");
    else
        settings.off_reason = "no cache directory (KOVRA_CACHE_DIR and HOME are not set)";
    return settings;
}

} // namespace toolkit
