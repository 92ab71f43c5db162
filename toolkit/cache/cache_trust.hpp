#pragma once
// Whom the compile cache trusts. Whoever can write the cache chooses what a hit links, so the
// cache is used only when its directories and files can be written by the user alone (or, when
// shared on purpose, by the members of one group), and every file of it is read without
// following links, without blocking and up to a limit.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace toolkit {

enum class CacheSharing { private_to_user, group };

class CacheTrust {
  public:
    // Trust for a cache whose files belong to the running user or, when shared, to group.
    CacheTrust(CacheSharing sharing, gid_t group);

    CacheSharing sharing() const { return sharing_; }
    // The modes the cache gives its directories and files.
    mode_t directory_mode() const;
    mode_t file_mode() const;

    // "" when the directory of the cache at path is trusted, else why not (a link is never).
    std::string directory_problem(const std::string& path) const;
    // The same for the directory as lstat describes it.
    std::string directory_problem(const struct stat& info) const;
    // "" when a file of the cache, as fstat or lstat describe it, is trusted, else why not.
    std::string file_problem(const struct stat& info) const;

    // A file of the cache: opened with O_NOFOLLOW|O_NONBLOCK, a trusted regular file of at most
    // limit bytes, read whole; nothing otherwise, and problem says why (when given). A file read
    // is marked recently used when touch is set, unless it was marked within the last hour.
    std::optional<std::string> read_file(const std::string& path, std::uint64_t limit,
                                         std::string* problem = nullptr, bool touch = false) const;

  private:
    std::string owner_problem(const struct stat& info) const;

    CacheSharing sharing_;
    uid_t user_;
    gid_t group_;
};

// "" when every directory above dir (its real path) is owned by the user or by root and cannot
// be written by others, or has the sticky bit as /tmp has; else the first one that fails, and why.
// A group-writable one is accepted for a cache shared with that group.
std::string untrusted_ancestor(const std::string& dir, CacheSharing sharing, gid_t group);

} // namespace toolkit
