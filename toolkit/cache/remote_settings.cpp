/*
 * Turns KOVRA_CACHE_REMOTE and its companion variables into remote-store settings.
 * parse_remote_address tells the two accepted schemes apart and hands the rest to a parser for
 * each. Each parser fills a RemoteAddress piece by piece through the take_ helpers, and every
 * helper sets problem and returns false at the first thing it rejects. Alongside the real
 * credentials each parser builds shown, the address with its password replaced by asterisks, for
 * messages. remote_settings never fails: a bad value becomes a warning plus no remote store, the
 * default expiry or read-only use.
 */
#include "cache/remote_settings.hpp"

#include "common/file_names.hpp"

namespace toolkit {

namespace {

constexpr std::string_view TCP_SCHEME = "redis://";
constexpr std::string_view UNIX_SCHEME = "redis+unix://";

// A decimal number from 0 to limit, digits alone.
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t limit) {
    // At most 19 digits are accepted, so the value stays below 10^19 and cannot overflow 64 bits
    // before the limit is checked.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > limit) return std::nullopt;
    return value;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two characters after it: "ab%2" fails, while "ab%2F" gives "ab/".
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hex_value(text[i + 1]);
        int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// USER:PASSWORD or :PASSWORD into the address; the masked form goes into shown.
bool take_credentials(std::string_view userinfo, RemoteAddress& address, std::string& problem) {
    // The first colon splits, so a password may hold colons but a user may not: "u:a:b" gives user
    // "u" and password "a:b".
    std::size_t colon = userinfo.find(':');
    if (colon == std::string_view::npos) {
        problem = "a user needs a password: USER:PASSWORD@ (or :PASSWORD@ alone)";
        return false;
    }
    std::optional<std::string> user = percent_decoded(userinfo.substr(0, colon));
    std::optional<std::string> password = percent_decoded(userinfo.substr(colon + 1));
    if (!user || !password) {
        problem = "a bad %-escape in the user or password";
        return false;
    }
    if (password->empty()) {
        problem = "the password after ':' is empty";
        return false;
    }
    address.user = *user;
    address.password = *password;
    // The user is shown as written, escapes included; only the password is hidden.
    address.shown += std::string(userinfo.substr(0, colon)) + ":***@";
    return true;
}

bool take_host_and_port(std::string_view text, RemoteAddress& address, std::string& problem) {
    std::string_view port;
    if (text.starts_with('[')) { // an IPv6 address
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            problem = "an IPv6 address lacks its closing ']'";
            return false;
        }
        // "[::1]:6380" gives host "::1" and port "6380".
        address.host = std::string(text.substr(1, close - 1));
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            problem = "something other than :PORT after the IPv6 address";
            return false;
        }
        if (!rest.empty()) port = rest.substr(1);
        // ":" marks a colon with nothing after it. It is not a digit, so parse_number rejects it
        // and the port error is reported instead of the default port being kept silently.
        if (rest == ":") port = ":"; // a colon with no port
    } else {
        std::size_t colon = text.find(':');
        // Without a colon the whole text is the host, and the port keeps the address's default.
        address.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) port = text.substr(colon + 1);
        if (colon != std::string_view::npos && port.empty()) port = ":";
    }
    if (address.host.empty()) {
        problem = "no host";
        return false;
    }
    if (!port.empty()) {
        std::optional<std::uint64_t> number = parse_number(port, 65535);
        // Port 0 lies within parse_number's range but is refused here.
        if (!number || *number == 0) {
            problem = "the port is not a number from 1 to 65535";
            return false;
        }
        address.port = static_cast<int>(*number);
    }
    return true;
}

bool take_database(std::string_view text, RemoteAddress& address, std::string& problem) {
    if (text.empty()) return true;
    std::optional<std::uint64_t> number = parse_number(text, 1'000'000);
    if (!number) {
        problem = "the database is not a number";
        return false;
    }
    address.database = static_cast<int>(*number);
    return true;
}

std::optional<RemoteAddress> parse_tcp(std::string_view rest, RemoteAddress address,
                                       std::string& problem) {
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
    std::string_view shown_rest = rest;
    // The last '@' ends the credentials, so an unescaped '@' in the password stays in it:
    // "u:p@x@h" gives password "p@x" and host "h".
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        if (!take_credentials(authority.substr(0, at), address, problem)) return std::nullopt;
        authority.remove_prefix(at + 1);
        shown_rest.remove_prefix(at + 1);
    }
    // shown_rest starts after the credentials, so host, port and database are shown as given and
    // the password never is.
    address.shown += std::string(shown_rest);
    // path is what follows the first '/': "h/0" selects database 0, while "h/0/x" and "h/0?a=1"
    // are refused.
    if (path.find_first_of("?/") != std::string_view::npos) {
        problem = "only a database number may follow the host: redis://HOST[:PORT][/DB]";
        return std::nullopt;
    }
    if (!take_host_and_port(authority, address, problem) || !take_database(path, address, problem))
        return std::nullopt;
    return address;
}

std::optional<RemoteAddress> parse_unix(std::string_view rest, RemoteAddress address,
                                        std::string& problem) {
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        problem = "no socket path: redis+unix:///PATH";
        return std::nullopt;
    }
    if (slash > 0) {
        std::string_view userinfo = rest.substr(0, slash);
        if (!userinfo.ends_with('@')) {
            problem = "the socket path must be absolute: redis+unix:///PATH";
            return std::nullopt;
        }
        userinfo.remove_suffix(1);
        if (!take_credentials(userinfo, address, problem)) return std::nullopt;
    }
    std::string_view path = rest.substr(slash);
    address.shown += std::string(path);
    // An empty host marks a socket address; connect then goes by socket_path.
    address.host.clear();
    std::size_t query = path.find('?');
    if (query != std::string_view::npos) {
        std::string_view parameters = path.substr(query + 1);
        path = path.substr(0, query);
        // Only a single db parameter is read: "?db=3" selects database 3.
        if (!parameters.starts_with("db=")) {
            problem = "only ?db=N may follow the socket path";
            return std::nullopt;
        }
        if (!take_database(parameters.substr(3), address, problem)) return std::nullopt;
    }
    std::optional<std::string> decoded = percent_decoded(path);
    // A decoded path shorter than two characters, such as "/" alone, names no socket.
    if (!decoded || decoded->size() < 2) {
        problem = "no socket path: redis+unix:///PATH";
        return std::nullopt;
    }
    address.socket_path = *decoded;
    return address;
}

} // namespace

std::optional<RemoteAddress> parse_remote_address(std::string_view url, std::string& problem) {
    std::string scheme = lower_ascii(url.substr(0, url.find("://") + 3));
    RemoteAddress address;
    if (scheme == TCP_SCHEME) {
        address.shown = std::string(TCP_SCHEME);
        return parse_tcp(url.substr(scheme.size()), address, problem);
    }
    if (scheme == UNIX_SCHEME) {
        address.shown = std::string(UNIX_SCHEME);
        return parse_unix(url.substr(scheme.size()), address, problem);
    }
    if (scheme == "rediss://")
        problem = "TLS (rediss://) is not offered: reach the server through a tunnel such as "
                  "stunnel or ssh -L and name its local end with redis://";
    else
        problem = "it is neither redis://HOST[:PORT][/DB] nor redis+unix:///PATH";
    return std::nullopt;
}

RemoteSettings remote_settings(const EnvironmentLookup& getenv) {
    RemoteSettings settings;
    auto value = [&getenv](const char* name) {
        const char* v = getenv(name);
        return std::string(v ? v : "");
    };
    std::string url = trim(value("KOVRA_CACHE_REMOTE"));
    if (url.empty()) return settings;
    std::string problem;
    settings.address = parse_remote_address(url, problem);
    if (!settings.address) {
        // The value is not repeated: it may hold a password.
        settings.warnings.push_back("KOVRA_CACHE_REMOTE is not a usable address (" + problem +
                                    "); no remote cache");
        return settings;
    }
    if (std::string ttl = value("KOVRA_CACHE_REMOTE_TTL"); !trim(ttl).empty()) {
        // The trimmed value is parsed; 0 and anything above MAX_REMOTE_TTL are refused, and the
        // default stays.
        std::optional<std::uint64_t> seconds = parse_number(trim(ttl), MAX_REMOTE_TTL);
        if (seconds && *seconds > 0)
            settings.ttl_seconds = *seconds;
        else
            settings.warnings.push_back("KOVRA_CACHE_REMOTE_TTL=" + ttl +
                                        " is not a number of seconds from 1 to " +
                                        std::to_string(MAX_REMOTE_TTL) + "; using " +
                                        std::to_string(DEFAULT_REMOTE_TTL) + " (7 days)");
    }
    // Only "read", in any case, is accepted; an unset or blank value leaves writing on.
    std::string only = lower_ascii(trim(value("KOVRA_CACHE_REMOTE_ONLY")));
    if (only == "read") {
        settings.read_only = true;
    } else if (!only.empty()) {
        // A misspelt read-only setting must not write to a store others build from.
        settings.read_only = true;
        settings.warnings.push_back("KOVRA_CACHE_REMOTE_ONLY=" + value("KOVRA_CACHE_REMOTE_ONLY") +
                                    " is not read; the remote cache is only read");
    }
    return settings;
}

} // namespace toolkit
