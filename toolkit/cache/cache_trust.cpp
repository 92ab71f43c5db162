/*
 * Implements the trust checks. Ownership and mode rules on a stat result decide whether a cache
 * directory or file is trusted. read_file applies those rules to the very file it opened, then
 * reads it whole. untrusted_ancestor applies a looser rule to every directory above the cache. The
 * modes handed out follow the sharing choice, so files the cache writes pass its own checks, and a
 * read with touch refreshes the modification time that stands for an entry's last use.
 */
#include "cache/cache_trust.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "common/new_file.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

std::string describe_mode(mode_t mode) {
    char text[8];
    // Only the permission and special bits are kept: a regular file with st_mode 0100644 prints as
    // "0644".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string read_all(int fd, std::uint64_t size) {
    std::string bytes;
    reserve_for_filling(bytes, size);
    bytes.resize(size);
    // The string is first sized to what fstat reported, then cut to the count read_up_to returns;
    // a failed read leaves it empty.
    bytes.resize(read_up_to(fd, bytes.data(), bytes.size()).value_or(0));
    return bytes;
}

// A file read is marked used only when its time does not say so already to within this: a hit
// then costs no write of the file's status, and eviction, which goes by that time, orders
// entries by their last use to within an hour (one used a minute ago and one used 59 minutes
// ago may go in either order; one unused for a day goes before both).
constexpr std::time_t USE_PRECISION_SECONDS = 3600;

bool used_lately(const struct stat& info) {
    // The modification time stands for last use, since read_file's futimens sets it on each marked
    // hit.
    return std::time(nullptr) - info.st_mtim.tv_sec < USE_PRECISION_SECONDS;
}

} // namespace

CacheTrust::CacheTrust(CacheSharing sharing, gid_t group)
    : sharing_(sharing), user_(geteuid()), group_(group) {}

mode_t CacheTrust::directory_mode() const {
    return sharing_ == CacheSharing::group ? 02770 : 0700;
}

mode_t CacheTrust::file_mode() const {
    return sharing_ == CacheSharing::group ? 0660 : 0600;
}

std::string CacheTrust::owner_problem(const struct stat& info) const {
    bool shared = sharing_ == CacheSharing::group;
    // A file owned by another user passes only in a shared cache, and only when it carries the
    // cache's group.
    if (info.st_uid != user_ && !(shared && info.st_gid == group_))
        return "it belongs to another user (" + std::to_string(info.st_uid) + ")";
    if (info.st_mode & S_IWOTH)
        return "anyone may write it (mode " + describe_mode(info.st_mode) + ")";
    if (!shared && (info.st_mode & S_IWGRP))
        return "its group may write it (mode " + describe_mode(info.st_mode) +
               "; KOVRA_CACHE_SHARED=group shares a cache with a group)";
    // In a shared cache only the cache's own group may write; a group-writable file of another
    // group is refused even when the user owns it.
    if (shared && (info.st_mode & S_IWGRP) && info.st_gid != group_)
        return "another group may write it (mode " + describe_mode(info.st_mode) + ")";
    return std::string();
}

std::string CacheTrust::directory_problem(const std::string& path) const {
    struct stat info {};
    // lstat is used so that a link standing in the cache's place is reported as a link rather than
    // judged by its target.
    if (lstat(path.c_str(), &info) != 0) return std::strerror(errno);
    return directory_problem(info);
}

std::string CacheTrust::directory_problem(const struct stat& info) const {
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return "it is not a directory";
    return owner_problem(info);
}

std::string CacheTrust::file_problem(const struct stat& info) const {
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    return owner_problem(info);
}

std::optional<std::string> CacheTrust::read_file(const std::string& path, std::uint64_t limit,
                                                 std::string* problem, bool touch) const {
    auto refuse = [problem](std::string why) -> std::optional<std::string> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    // O_NONBLOCK keeps a FIFO put in an entry's place from hanging the open, and O_NOFOLLOW makes
    // a link fail with ELOOP.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return refuse(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    struct stat info {};
    // Status comes from the open descriptor, so the checks below apply to the file that is
    // actually read, not to whatever the name points at later.
    if (fstat(fd.get(), &info) != 0) return refuse(std::strerror(errno));
    if (std::string why = file_problem(info); !why.empty()) return refuse(why);
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return refuse("it is larger than " + std::to_string(limit) + " bytes");
    // futimens with no times sets both times to now, which puts this entry among the last that
    // trim_bucket evicts.
    if (touch && !used_lately(info)) futimens(fd.get(), nullptr); // recently used: evicted last
    return read_all(fd.get(), static_cast<std::uint64_t>(info.st_size));
}

std::string untrusted_ancestor(const std::string& dir, CacheSharing sharing, gid_t group) {
    std::error_code error;
    // Links are resolved first, so the walk covers the directories the cache really lives under.
    std::filesystem::path real = std::filesystem::canonical(dir, error);
    if (error) return dir + ": " + error.message();
    uid_t user = geteuid();
    // The walk starts at dir's parent and climbs to the root: for /home/u/.cache/k it checks
    // /home/u/.cache, /home/u, /home and /.
    for (std::filesystem::path at = real.parent_path();; at = at.parent_path()) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0) return at.string() + ": " + std::strerror(errno);
        // A sticky directory such as /tmp (mode 1777) lets others write it but not rename or
        // remove what the user owns in it, so its writability is not held against it.
        bool sticky = info.st_mode & S_ISVTX;
        bool group_ok = sharing == CacheSharing::group && info.st_gid == group;
        if (info.st_uid != user && info.st_uid != 0)
            return at.string() + ": it belongs to another user (" + std::to_string(info.st_uid) +
                   ")";
        if (!sticky && ((info.st_mode & S_IWOTH) || ((info.st_mode & S_IWGRP) && !group_ok)))
            return at.string() + ": others may write it (mode " + describe_mode(info.st_mode) + ")";
        if (at == at.root_path()) break;
    }
    return std::string();
}

} // namespace toolkit
