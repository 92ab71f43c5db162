#pragma once
// The remote store's settings, from the environment: where it is (KOVRA_CACHE_REMOTE, a
// redis:// or redis+unix:// address), how long its entries live (KOVRA_CACHE_REMOTE_TTL) and
// whether this machine only reads it (KOVRA_CACHE_REMOTE_ONLY=read).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cache/cache_settings.hpp"

namespace toolkit {

constexpr std::uint64_t DEFAULT_REMOTE_TTL = 7 * 24 * 3600;
constexpr std::uint64_t MAX_REMOTE_TTL = 10ull * 365 * 24 * 3600;

struct RemoteAddress {
    std::string host; // for TCP; "" for a Unix socket
    int port = 6379;
    std::string socket_path; // for a Unix socket
    std::string user;        // "" with a password alone (or none)
    std::string password;    // "" when the server asks for none
    int database = 0;
    std::string shown; // the address as messages show it: the password masked
    bool operator==(const RemoteAddress&) const = default;
};

struct RemoteSettings {
    std::optional<RemoteAddress> address; // none: no remote store
    std::uint64_t ttl_seconds = DEFAULT_REMOTE_TTL;
    bool read_only = false;
    std::vector<std::string> warnings; // about the variables themselves, never with a password
};

// redis://[USER:PASSWORD@]HOST[:PORT][/DB] or redis+unix://[USER:PASSWORD@]/PATH[?db=N], the user
// and password percent-encoded where they hold ':', '@' or '/'. Nothing for anything else, and
// problem then says what is wrong without repeating the text (it may hold a password).
std::optional<RemoteAddress> parse_remote_address(std::string_view url, std::string& problem);

RemoteSettings remote_settings(const EnvironmentLookup& getenv);

} // namespace toolkit
