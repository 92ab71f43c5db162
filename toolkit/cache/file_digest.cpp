/*
 * Digests files through a memo in the cache store, keyed by their status, and decides from the
 * times in that status when a freshly computed digest may be remembered.
 */
#include "cache/file_digest.hpp"

#include <filesystem>
#include <optional>

#include "common/sha256.hpp"

namespace toolkit {

namespace {

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

} // namespace

timespec wall_clock_now(const WallClock& clock) {
    if (clock) return clock();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

bool settled_before(const struct stat& info, timespec moment) {
    // Example: for a read at 100.5 s, a file modified at 98.4 s has settled, but one modified at
    // 98.6 s has not.
    moment.tv_sec -= SETTLED_SECONDS;
    return earlier(info.st_ctim, moment) && earlier(info.st_mtim, moment);
}

std::string remembered_digest(const std::string& path, const CacheStore& store,
                              const WallClock& clock) {
    std::error_code error;
    std::string real = std::filesystem::canonical(path, error).string();
    if (error) real = path;
    // The clock is read before stat and the digest, so anything written during or after them looks
    // too young to remember.
    timespec read_at = wall_clock_now(clock);
    struct stat info {};
    if (stat(real.c_str(), &info) != 0) return std::string();
    auto time = [](const timespec& t) {
        return std::to_string(t.tv_sec) + '.' + std::to_string(t.tv_nsec);
    };
    // NUL separators keep neighbouring fields from running together into the same key.
    std::string memo = sha256_hex(real + '\0' + std::to_string(info.st_size) + '\0' +
                                  time(info.st_mtim) + '\0' + time(info.st_ctim) + '\0' +
                                  std::to_string(info.st_ino) + '\0' + std::to_string(info.st_dev));
    std::optional<std::string> known = store.read_memo(memo);
    // A memo is 64 hex digits and a newline; anything else is ignored and the digest recomputed.
    if (known && known->size() == 65 && known->back() == '\n') return known->substr(0, 64);
    std::string digest = sha256_file_hex(real);
    if (!digest.empty() && settled_before(info, read_at)) store.write_memo(memo, digest + "\n");
    return digest;
}

} // namespace toolkit
